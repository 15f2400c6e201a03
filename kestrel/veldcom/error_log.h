// DEBUG.MUL, the door's record of what went wrong: one line per failure.
#pragma once

#include <string>

namespace kestrel {

constexpr const char* ERROR_LOG_NAME = "DEBUG.MUL";

// Appends the line and ends the door.
[[noreturn]] void log_error();

} // namespace kestrel
