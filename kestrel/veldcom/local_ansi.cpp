#include "kestrel/veldcom/internal/local_ansi.h"
#include "kestrel/veldcom/internal/ansi.h"
#include "kestrel/veldcom/local_ansi.h"

#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/ansi.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace kestrel {

LocalAnsiState local_ansi_state;

namespace {

constexpr std::string_view INTRODUCER = "\x1b[";
constexpr std::string_view FINAL_LETTERS = "mHfABCDsuKJph";
constexpr std::string_view PARAMETER_ENDS = ";[\x1b";
constexpr std::string_view ERASE_DISPLAY = "\x1b[2J";

constexpr std::int16_t BRIGHT = 8;
constexpr std::int16_t BLINK = 16;

LocalAnsiState& state = local_ansi_state;

// The parameter texts of a sequence, in order, empty ones left out. Every
// byte but ";", "[" and ESC belongs to a text ("?7" and "6n" are texts), and
// the final letter ends the last one.
std::vector<std::string> parameter_texts(std::string_view sequence)
{
    std::vector<std::string> texts;
    std::string text;
    for (char byte : sequence.substr(0, sequence.size() - 1)) {
        if (PARAMETER_ENDS.find(byte) == std::string_view::npos) {
            text.push_back(byte);
        } else if (!text.empty()) {
            texts.push_back(text);
            text.clear();
        }
    }
    if (!text.empty())
        texts.push_back(text);
    return texts;
}

// The decimal number the text starts with, 0 when it starts otherwise.
std::int16_t leading_number(const std::string& text)
{
    int value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            break;
        value = std::min(value * 10 + (ch - '0'), int{std::numeric_limits<std::int16_t>::max()});
    }
    return static_cast<std::int16_t>(value);
}

// "3x" or "4x" with x 0-7.
bool is_colour_text(const std::string& text, char lead)
{
    return text.size() == 2 && text[0] == lead && text[1] >= '0' && text[1] <= '7';
}

std::int16_t pc_colour_of(const std::string& colour_text)
{
    return static_cast<std::int16_t>(
        ANSI_PC_COLOUR_SWAP[static_cast<std::size_t>(colour_text[1] - '0')]);
}

// Parameters are compared as texts: "01", "00" and "22" are none of these.
void apply_rendition(const std::string& text)
{
    if (text == "0") {
        state.foreground = 7;
        state.background = 0;
        state.bright = 0;
        state.blink = 0;
    } else if (text == "1") {
        state.bright = BRIGHT;
    } else if (text == "5") {
        state.blink = BLINK;
    } else if (text == "7") {
        state.foreground = 0;
        state.background = 7;
    } else if (text == "8") {
        state.foreground = 0;
        state.background = 0;
    } else if (is_colour_text(text, '3')) {
        state.foreground = pc_colour_of(text);
    } else if (is_colour_text(text, '4')) {
        state.background = pc_colour_of(text);
    }
}

void select_rendition(std::string_view sequence)
{
    for (const std::string& text : parameter_texts(sequence))
        apply_rendition(text);
    screen_set_colour(state.bright + state.foreground + state.blink, state.background);
}

void clamp_and_place(int row, int column)
{
    state.row = static_cast<std::int16_t>(std::clamp(row, 1, SCREEN_ROWS));
    state.column = static_cast<std::int16_t>(std::clamp(column, 1, SCREEN_COLUMNS));
    place_local_cursor(state.row, state.column);
}

// A place the sequence does not give keeps the last target, not row or
// column 1 as a terminal would take it.
void position_cursor(std::string_view sequence)
{
    const std::vector<std::string> texts = parameter_texts(sequence);
    if (!texts.empty())
        state.row = leading_number(texts[0]);
    if (texts.size() > 1)
        state.column = leading_number(texts[1]);
    clamp_and_place(state.row, state.column);
}

void remember_cursor_as_target()
{
    state.row = static_cast<std::int16_t>(screen_cursor_row());
    state.column = static_cast<std::int16_t>(screen_cursor_column());
}

// Without a count nothing moves.
void move_cursor(std::string_view sequence)
{
    remember_cursor_as_target();
    const std::vector<std::string> texts = parameter_texts(sequence);
    if (texts.empty())
        return;
    const int count = leading_number(texts[0]);
    int row = state.row;
    int column = state.column;
    switch (sequence.back()) {
    case 'A':
        row -= count;
        break;
    case 'B':
        row += count;
        break;
    case 'C':
        column += count;
        break;
    default:
        column -= count;
        break;
    }
    clamp_and_place(row, column);
}

void save_cursor()
{
    state.saved_row = static_cast<std::int16_t>(screen_cursor_row());
    state.saved_column = static_cast<std::int16_t>(screen_cursor_column());
}

void restore_cursor()
{
    clamp_and_place(state.saved_row, state.saved_column);
}

// The blanks are put into the cells without moving the cursor, so nothing
// wraps or scrolls and the cursor stays where it was.
void erase_to_end_of_line()
{
    remember_cursor_as_target();
    screen_put_cells(state.row, state.column,
                     std::string(static_cast<std::size_t>(SCREEN_COLUMNS + 1 - state.column), ' '));
}

// Only the whole display is erased; the status line stays.
void erase_display(std::string_view sequence)
{
    if (sequence == ERASE_DISPLAY)
        clear_local_screen();
}

void carry_out(std::string_view sequence)
{
    switch (sequence.back()) {
    case 'm':
        select_rendition(sequence);
        break;
    case 'H':
    case 'f':
        position_cursor(sequence);
        break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
        move_cursor(sequence);
        break;
    case 's':
        save_cursor();
        break;
    case 'u':
        restore_cursor();
        break;
    case 'K':
        erase_to_end_of_line();
        break;
    case 'J':
        erase_display(sequence);
        break;
    default:
        break; // "p" and "h" (key redefinition, modes) are removed unseen
    }
}

} // namespace

void local_ansi_print(std::string_view line)
{
    local_ansi_draw(line);
    screen_newline();
}

void local_ansi_draw(std::string_view text)
{
    std::string_view rest = text;
    for (auto start = rest.find(INTRODUCER); start != std::string_view::npos;
         start = rest.find(INTRODUCER)) {
        screen_write(rest.substr(0, start));
        rest.remove_prefix(start);
        // A sequence runs on through any byte that is not a final letter.
        const auto end = rest.find_first_of(FINAL_LETTERS);
        if (end == std::string_view::npos) {
            // Unfinished at the end of the line: dropped, as the caller's
            // terminal would not show it as text either.
            rest = {};
            break;
        }
        carry_out(rest.substr(0, end + 1));
        rest.remove_prefix(end + 1);
    }
    screen_write(rest);
}

void local_ansi_reset()
{
    local_ansi_state = LocalAnsiState{};
}

} // namespace kestrel
