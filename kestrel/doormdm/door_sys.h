// DOOR.SYS, the drop file most other boards write.
#pragma once

namespace kestrel {

constexpr const char* DOOR_SYS_NAME = "DOOR.SYS";

// Reads the caller from DOOR.SYS into the door context (door_run does); a
// missing file is reported, logged and ends the door.
void read_door_sys();

} // namespace kestrel
