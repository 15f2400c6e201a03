// The ANSI sequences the door builds for the caller, with the matching action
// on the local screen.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

// What door_cls sends an ANSI caller: erase the display, cursor to the top left.
constexpr const char* CLEAR_AND_HOME = "\x1b[2J\x1b[H";

// Moves the cursor on both sides to row 1-24, column 1-80 (a row below 24
// lands on 24). The sequence goes to every caller: call it for ANSI callers.
void door_locate(std::int16_t row, std::int16_t column);
// Clears both screens (the status line stays): CLEAR_AND_HOME for an ANSI
// caller, a form feed for others.
void door_cls();
// Moves the local cursor; with the status line on, row 25 scrolls the print
// window and lands on row 24 so the status line is never written over.
void place_local_cursor(std::int16_t row, std::int16_t column);

} // namespace kestrel
