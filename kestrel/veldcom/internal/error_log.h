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

// Appends line and CR LF to the log file name, as every node may at once:
// one write of the whole line or nothing (a full disk) under an exclusive
// lock, so no line is torn or glued to another.
void log_append_line(const std::string& name, const std::string& line);

} // namespace kestrel
