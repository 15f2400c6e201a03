// The door's own log: what the door wants the sysop to read later, a line at
// a time with the date and time, in one file that every node of the board
// may write to at once.
#pragma once

#include <string_view>

namespace kestrel {

// The log's name when door.log_name is empty: in the node's directory,
// where the board starts the door.
constexpr const char* DEFAULT_DOOR_LOG_NAME = "DOOR.LOG";

// Appends "mm-dd-yyyy hh:mm:ss " and text as one line (CR LF) to the file
// door.log_name names (DEFAULT_DOOR_LOG_NAME when empty): one write under an
// exclusive lock, so lines of nodes writing at once never mix, and a full
// disk leaves no part of a line. Control bytes in text are written visibly
// ("^[" for ESC), so reading the log never drives a terminal. Failures raise
// their error (61 disk full, 70 a lock not given up ...).
void door_log(std::string_view text);

} // namespace kestrel
