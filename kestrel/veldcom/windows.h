// Pop-up windows: a framed box with a title that keeps what it covers on
// both screens and puts it back when it closes, as a door's help or
// question box over its page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// Where a window goes and how it looks: its frame's rows and columns (from
// 1, the frame included), within rows 1-24 and columns 1-80, at least one
// row and one column inside; the title on the top edge; PC colours.
struct WindowFrame {
    std::int16_t top = 1;
    std::int16_t left = 1;
    std::int16_t bottom = 24;
    std::int16_t right = 80;
    std::string title;
    std::int16_t foreground = 15; // white
    std::int16_t background = 1;  // blue
};

// An open window: its frame, and what it covers as the screen held it (a
// glyph and an attribute byte for each cell, row by row) with the cursor
// and colour of the moment it opened.
struct DoorWindow {
    WindowFrame frame;
    std::string covered;
    std::int16_t cursor_row = 1;
    std::int16_t cursor_column = 1;
    std::int16_t foreground = 7;
    std::int16_t background = 0;
};

// Draws the window on both screens, its inside blank in its colours, and
// leaves the cursor at the inside's top left. A frame outside the screen,
// or too small to have an inside, is an illegal function call (error 5).
// For a caller without ANSI it is the title on a line of its own.
DoorWindow window_open(const WindowFrame& frame);

// Text on line n (from 1) inside the window, in its colours, cut to the
// inside's width (colour codes allowed). For a caller without ANSI, a line.
void window_print(const DoorWindow& window, std::int16_t line, std::string_view text);

// Puts back what the window covered, on the local screen from what it kept
// and on the caller's from the local screen's cells, with the cursor and
// colour as they were when it opened. Windows open over windows: close them
// in the reverse order. For a caller without ANSI, a line end.
void window_close(const DoorWindow& window);

} // namespace kestrel
