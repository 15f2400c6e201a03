// The ANSI sequences the door builds for the caller, with the matching action
// on the local screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrel {

extern const std::array<const char*, 8> ANSI_FOREGROUND_PARAMS;
extern const std::array<const char*, 8> ANSI_BACKGROUND_PARAMS;

// The SGR sequence for a PC colour pair, or empty without ANSI or out of range.
std::string ansi_colour_sequence(std::int16_t foreground, std::int16_t background);
void door_locate(std::int16_t row, std::int16_t column);
void door_cls();
// Moves the local cursor; with the status line on, row 25 scrolls the print
// window and lands on row 24 so the status line is never written over.
void place_local_cursor(std::int16_t row, std::int16_t column);

} // namespace kestrel
