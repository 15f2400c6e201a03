// The ANSI sequences the door builds for the caller, with the matching action
// on the local screen.
#pragma once

#include "kestrel/platform/screen.h"

#include <cstdint>
#include <string>

namespace kestrel {

// With the status line on, it holds the screen's last row and the print
// window the rows above it.
constexpr int STATUS_LINE_ROW = SCREEN_ROWS;
constexpr int LAST_WINDOW_ROW = SCREEN_ROWS - 1;

// What door_cls sends an ANSI caller: erase the display, cursor to the top left.
constexpr const char* CLEAR_AND_HOME = "\x1b[2J\x1b[H";

// Sequences for the caller alone. The cursor to row, column (from 1).
std::string ansi_cursor_position(int row, int column);
// Rows top to bottom scroll, the rest stands; 0, 0: the whole screen again.
std::string ansi_scroll_region(int top, int bottom);

// Moves the cursor on both sides to row 1-24, column 1-80 (a row below 24
// lands on 24). The sequence goes to every caller: call it for ANSI callers.
void door_locate(std::int16_t row, std::int16_t column);
// Clears both screens (the status line stays): CLEAR_AND_HOME for an ANSI
// caller, a form feed for others.
void door_cls();
// Moves the local cursor; with the status line on, row 25 scrolls the print
// window and lands on row 24 so the status line is never written over.
void place_local_cursor(std::int16_t row, std::int16_t column);
// Clears the local screen, with the status line on only the print window:
// the local side of door_cls and of ESC [2J in a file.
void clear_local_screen();

} // namespace kestrel
