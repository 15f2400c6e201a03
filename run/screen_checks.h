// What a script's step checks on a screen (the caller's or the sysop's),
// and the screen's colours as kestrel-run records them.
#pragma once

#include "run/caller_terminal.h"
#include "run/script.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrel {

// True when some row matches.
bool screen_shows(const CallerTerminal& terminal, const Match& match);

// Why the screen fails the check of an expect, expect-not, expect-sysop,
// cursor or colour step, saying what it expected and what it saw; nothing
// when it passes.
std::optional<std::string> check_screen(const CallerTerminal& terminal, const Step& step);

// "yellow on blue", "blink lightred on black".
std::string attribute_name(std::uint8_t attribute);

// The screen's colours, a line a row: "NN|" and the row's runs of one
// attribute, "FIRST-LAST NAME on NAME" (or "COLUMN ..."), by commas (the blanks after a row's
// last glyph one run with them); then "cursor ROW COLUMN". Beside --screen's
// text, a person reads and diffs it.
std::string terminal_colours_text(const CallerTerminal& terminal);

} // namespace kestrel
