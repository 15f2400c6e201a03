// The DEBUG.MUL line, for the library's modules and tests.
#pragma once

#include "kestrel/veldcom/error_log.h"

#include <string_view>

namespace kestrel {

// The text with every control byte written as ^ and a letter (ESC as ^[,
// DEL as ^?): what a log line holds of a text from outside.
std::string visible_control_bytes(std::string_view text);

// The line for the current error_message, door_title, date and time (without
// its CR LF).
std::string error_log_line();

} // namespace kestrel
