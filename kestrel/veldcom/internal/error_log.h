// The DEBUG.MUL line, for the library's modules and tests.
#pragma once

#include "kestrel/veldcom/error_log.h"

namespace kestrel {

// The line for the current error_message, door_title, date and time (without
// its CR LF).
std::string error_log_line();

// Appends a line of message, door_title, date and time, and the door goes
// on; a log that cannot be written loses it.
void log_note(const std::string& message);

} // namespace kestrel
