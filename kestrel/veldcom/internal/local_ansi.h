// The local ANSI interpreter's state and its reset.
#pragma once

#include "kestrel/veldcom/local_ansi.h"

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

// The same without the line end: part of a longer line.
void local_ansi_draw(std::string_view text);

} // namespace kestrel
