// The door's own small ANSI interpreter for the local screen, which does not
// interpret escape sequences itself: colours, cursor moves, save and restore,
// erase line and erase display, with the status line on row 25 kept intact.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrel {

// What the sequences have set so far. Starts all zero and is changed only by
// the sequences, from one line to the next.
struct LocalAnsiState {
    std::int16_t foreground = 0; // base colour 0-7, PC order
    std::int16_t background = 0; // 0-7, PC order
    std::int16_t bright = 0;     // 0 or 8
    std::int16_t blink = 0;      // 0 or 16
    std::int16_t row = 0;        // the last cursor target, clamped
    std::int16_t column = 0;
    std::int16_t saved_row = 0;
    std::int16_t saved_column = 0;
};

extern LocalAnsiState local_ansi_state;
// Back to the start (all zero).
void local_ansi_reset();

// Writes one line on the local screen, carrying out the sequences it
// recognises, and ends it with a line end.
void local_ansi_print(std::string_view line);
// The same without the line end: part of a longer line.
void local_ansi_draw(std::string_view text);

} // namespace kestrel
