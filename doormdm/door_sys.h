// DOOR.SYS, the drop file most other boards write.
#pragma once

namespace kestrel {

constexpr const char* DOOR_SYS_NAME = "DOOR.SYS";

void read_door_sys();

} // namespace kestrel
