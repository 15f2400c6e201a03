// The core of the two line editors, line_input and timed_line_input: the
// keys that edit, the keys never taken into a line, and how a key shows.
// Internal to the editors; doors use the editors themselves.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

constexpr char EDITOR_BACKSPACE = '\x08';
constexpr char EDITOR_ENTER = '\r';

// door_inkey as the editors read it while they edit a line: the caller's
// DEL, which most terminals send for Backspace, is the PC's backspace here
// (door_inkey gives it as it came, and so does a one-key answer).
std::string editor_read_key();

// What a key did to the line being typed.
enum class EditorStep {
    // Not taken: an extended key (NUL + scan code), the colour code, ESC,
    // TAB, or on a full line any key but backspace and Enter.
    refused,
    // A character added and echoed, or the last one rubbed out by backspace
    // (which does nothing on an empty line).
    taken,
    // Enter, echoed: the line is complete.
    ended,
};

// Takes key (one or two characters) into line, which holds at most limit
// characters. A character echoes as itself, or as mask when mask is not
// empty; Enter echoes as a lone CR, or a line end under a mask.
EditorStep editor_take_key(std::string& line, const std::string& key, std::string_view mask,
                           long limit);

} // namespace kestrel
