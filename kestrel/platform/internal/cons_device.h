// The "CONS:" device: an ANSI console driver over the local screen model,
// as ANSI.SYS was over the PC screen.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// Interprets cursor position and movement, save and restore, erase display
// (2J) and erase line (K), SGR, CR, LF, BS, BEL, TAB and form feed (clear);
// every other byte is drawn as text. A sequence split across writes carries
// over to the next write.
void cons_write(std::string_view bytes);

enum class ConsPhase { text, escape, control_sequence };

// All the device keeps: a sequence half read, the colour it draws in, the
// saved cursor.
struct ConsState {
    ConsPhase phase = ConsPhase::text;
    std::string parameters;
    bool parameters_overflowed = false;
    int foreground = 7; // PC colour order, 0-7
    int background = 0;
    bool bold = false;
    bool blink = false;
    int saved_row = 1;
    int saved_column = 1;
    bool operator==(const ConsState&) const = default;
};

void cons_reset();
// To read, for the reset's test.
const ConsState& cons_state();

} // namespace kestrel
