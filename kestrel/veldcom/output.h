// Everything shown goes out through here, each piece by the route output
// takes at that moment (output_route.h): the local screen first, then the
// caller, with each colour code (0x03 and one code character) turned into a
// local colour change and an ANSI sequence.
#pragma once

#include "kestrel/veldcom/colour_codes.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace kestrel {

// What a door shows: text on the sysop's screen, then to the caller (unless
// local_mode), each colour code turned into colour; no line end.
void door_print(std::string_view text);
// door_print's two ways to the sysop's screen (it picks one itself by
// direct_local_output): the screen written directly, or through CONS:.
void print_direct(std::string_view text);
void print_console(std::string_view text);
// One colour value (colour_code_value) applied the direct or the CONS: way.
void apply_colour_direct(int value);
void apply_colour_console(int value);
// A line end on both sides (CR LF to the caller).
void door_newline();
// n line ends when n > 1, one otherwise.
void door_newlines(std::int16_t count);
// The caller's bell; nothing on the sysop's screen.
void door_beep();
// The bytes to the caller alone, unchanged (no colour codes, nothing shown
// locally), even in local mode.
void remote_send(std::string_view text);
// The bytes to the sysop's CONS: device alone.
void local_echo(std::string_view text);

} // namespace kestrel
