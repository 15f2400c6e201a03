// DEBUG.MUL, the door's record of what went wrong: one line per failure.
#pragma once

#include <string>

namespace kestrel {

constexpr const char* ERROR_LOG_NAME = "DEBUG.MUL";

// The line for the current error_message, door_title, date and time (without
// its CR LF).
std::string error_log_line();

// Appends the line and ends the door.
[[noreturn]] void log_error();

} // namespace kestrel
