// Everything shown goes out through here: the local screen first, then the
// caller, with each colour code (0x03 and one code character) turned into a
// local colour change and an ANSI sequence.
#pragma once

#include "kestrel/veldcom/colour_codes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

void door_print(std::string_view text);
void print_direct(std::string_view text);
void print_console(std::string_view text);
void apply_colour_direct(int value);
void apply_colour_console(int value);
// The colour change of the direct method for a pair, with ANSI on: the
// sequence to the caller (unless local), then the local colour.
void apply_colour_pair_direct(ColourPair pair);
void door_newline();
// n line ends when n > 1, one otherwise.
void door_newlines(std::int16_t count);
void door_beep();
void remote_send(std::string_view text);
void local_echo(std::string_view text);

} // namespace kestrel
