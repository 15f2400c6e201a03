// The caller's sequences and the local side of the door's screen operations,
// for the library's modules.
#pragma once

#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/ansi.h"

namespace kestrel {

// Sequences for the caller alone. The cursor to row, column (from 1).
std::string ansi_cursor_position(int row, int column);

// Rows top to bottom scroll, the rest stands; 0, 0: the whole screen again.
std::string ansi_scroll_region(int top, int bottom);

// Clears the local screen, with the status line on only the print window:
// the local side of door_cls and of ESC [2J in a file.
void clear_local_screen();

// With the status line on, it holds the screen's last row and the print
// window the rows above it.
constexpr int STATUS_LINE_ROW = SCREEN_ROWS;

constexpr int LAST_WINDOW_ROW = SCREEN_ROWS - 1;
} // namespace kestrel
