// The message editor: a message of several lines typed and edited on the
// caller's screen (ANSI), or line by line (without ANSI).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel {

// The longest line: a terminal wraps at column 80, a line of 79 never does.
constexpr std::int16_t MESSAGE_WIDTH = 79;
// The keys that end the editor, on both sides: Ctrl-Z saves, ESC aborts.
constexpr char MESSAGE_SAVE_KEY = '\x1a';
constexpr char MESSAGE_ABORT_KEY = '\x1b';

// Where the message is typed: the screen rows it shows on (within 1-24; a
// message longer than the rows scrolls), how many lines it may have and
// how many columns each (1 to MESSAGE_WIDTH).
struct MessageArea {
    std::int16_t top = 2;
    std::int16_t bottom = 23;
    std::int16_t max_lines = 50;
    std::int16_t width = MESSAGE_WIDTH;
};

// What the caller did: saved the lines (trailing empty lines left out), or
// aborted (lines empty).
struct EditedMessage {
    bool saved = false;
    std::vector<std::string> lines;
};

// Edits text (empty for a new message) in area. With ANSI: the arrow keys,
// Home and End move; Backspace and DEL rub out, joining lines at their
// ends; Enter splits the line; Insert switches between inserting and
// typing over; a word that runs past the width goes on to a new line.
// Without ANSI the caller types line after line, a word running past the
// width wrapping to the next; Backspace works on the line being typed, and
// "/S" or "/A" alone on a line saves or aborts as the two keys do. A
// message that reaches max_lines is saved. An area outside the screen, or
// a width or line count outside its range, is an illegal function call.
EditedMessage edit_message(const MessageArea& area, std::vector<std::string> text = {});

} // namespace kestrel
