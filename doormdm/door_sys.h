// DOOR.SYS, the drop file most other boards write.
#pragma once

constexpr const char* DOOR_SYS_NAME = "DOOR.SYS";

void read_door_sys();
