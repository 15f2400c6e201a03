/*
 * Interprets a door's output as a small ANSI console and carries it out on the screen model.
 * cons_write runs a three-phase state machine: text, after an ESC, and inside "ESC [", where
 * parameters gather until a final byte sends them to carry_out_sequence. Phase, parameters,
 * colours and the saved cursor live in cons between calls, so a sequence may be split across
 * writes at any byte.
 */
#include "kestrel/platform/internal/cons_device.h"

#include "kestrel/platform/internal/control_sequence.h"
#include "kestrel/platform/internal/screen.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kestrel {

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char FORM_FEED = 0x0C;
constexpr std::string_view TEXT_BREAKS = "\x1b\x0c";
// Longer parameter strings are no sequence a door sends; the rest of one is
// read and thrown away.
constexpr std::size_t MAX_PARAMETER_BYTES = 32;
// Clamping at each digit keeps the sum far from int overflow: at most 9999 * 10 + 9 is computed
// before it is cut back.
constexpr int MAX_PARAMETER_VALUE = 9999;

ConsState cons;

// Parameters as numbers; an empty one is 0.
std::vector<int> parameter_values()
{
    // Starts with one value, so the list is never empty: "" gives {0}, ";5" gives {0, 5} and
    // "1;31" gives {1, 31}.
    std::vector<int> values{0};
    for (char byte : cons.parameters) {
        if (byte == ';')
            values.push_back(0);
        else if (byte >= '0' && byte <= '9')
            values.back() = std::min(MAX_PARAMETER_VALUE, values.back() * 10 + (byte - '0'));
    }
    return values;
}

// The value at index, where a missing or zero one counts as 1.
int count_at(const std::vector<int>& values, std::size_t index)
{
    // So "ESC [ 5 H" goes to row 5, column 1, and "ESC [ 0 A" still moves up one row.
    return index < values.size() && values[index] > 0 ? values[index] : 1;
}

void apply_colour()
{
    // Bold and blink are kept apart from the base colour and added only here: foreground 7 with
    // both is 7 + 8 + 16 = 31.
    screen_set_colour(cons.foreground + (cons.bold ? 8 : 0) + (cons.blink ? 16 : 0),
                      cons.background);
}

void select_graphic_rendition(const std::vector<int>& values)
{
    // Values act in order, so "0;1" ends bold while "1;0" ends plain; unknown ones are skipped.
    for (int value : values) {
        if (value == 0) {
            cons.foreground = 7;
            cons.background = 0;
            cons.bold = false;
            cons.blink = false;
        } else if (value == 1) {
            cons.bold = true;
        } else if (value == 5) {
            cons.blink = true;
        } else if (value == 7) {
            // Sets fixed colours rather than swapping the current pair, so a second 7 does not
            // undo the first. Bold and blink stay on.
            cons.foreground = 0;
            cons.background = 7;
        } else if (value == 8) {
            cons.foreground = 0;
            cons.background = 0;
        } else if (value >= 30 && value <= 37) {
            // ANSI and the PC number their colours differently, so the digit goes through the
            // table; the range check keeps the index within 0 to 7.
            cons.foreground = ANSI_PC_COLOUR_SWAP[value - 30];
        } else if (value >= 40 && value <= 47) {
            cons.background = ANSI_PC_COLOUR_SWAP[value - 40];
        }
    }
    apply_colour();
}

void move_cursor_by(int rows, int columns)
{
    // The target is not limited here; a large count can name a place off the screen, which is left
    // to screen_move_cursor.
    screen_move_cursor(screen_cursor_row() + rows, screen_cursor_column() + columns);
}

void erase_to_end_of_line()
{
    const int row = screen_cursor_row();
    const int column = screen_cursor_column();
    // The cursor's own cell is included, hence the + 1: in the last column one blank is written.
    screen_put_cells(row, column,
                     std::string(static_cast<std::size_t>(SCREEN_COLUMNS - column + 1), ' '));
}

void carry_out_sequence(unsigned char final_byte)
{
    if (!has_plain_parameters(cons.parameters))
        return;
    const std::vector<int> values = parameter_values();
    switch (final_byte) {
    case 'H':
    case 'f':
        screen_move_cursor(count_at(values, 0), count_at(values, 1));
        break;
    case 'A':
        move_cursor_by(-count_at(values, 0), 0);
        break;
    case 'B':
        move_cursor_by(count_at(values, 0), 0);
        break;
    case 'C':
        move_cursor_by(0, count_at(values, 0));
        break;
    case 'D':
        move_cursor_by(0, -count_at(values, 0));
        break;
    case 's':
        // There is a single saved position, so a second save replaces the first.
        cons.saved_row = screen_cursor_row();
        cons.saved_column = screen_cursor_column();
        break;
    case 'u':
        screen_move_cursor(cons.saved_row, cons.saved_column);
        break;
    case 'J':
        // Only a lone 2 clears; a bare "ESC [ J" parses as {0} and does nothing.
        if (values == std::vector<int>{2})
            screen_clear();
        break;
    case 'K':
        // The parameter is not looked at, so each form of K erases from the cursor rightwards.
        erase_to_end_of_line();
        break;
    case 'm':
        select_graphic_rendition(values);
        break;
    default:
        break; // a sequence this console does not know does nothing
    }
}

void begin_text()
{
    cons.phase = ConsPhase::text;
    cons.parameters.clear();
    cons.parameters_overflowed = false;
}

// One byte inside "ESC [": parameters until the final byte. Anything else
// breaks the sequence off, and the byte is taken as text again.
bool continue_sequence(unsigned char byte)
{
    if (is_parameter_or_intermediate(byte)) {
        if (cons.parameters.size() < MAX_PARAMETER_BYTES)
            cons.parameters.push_back(static_cast<char>(byte));
        else
            cons.parameters_overflowed = true;
        return true;
    }
    if (is_final_byte(byte)) {
        // An overlong sequence is still read to its final byte, so its tail does not show up as
        // text, but it is not carried out.
        if (!cons.parameters_overflowed)
            carry_out_sequence(byte);
        // Must follow carry_out_sequence, which still reads the parameters this clears.
        begin_text();
        return true;
    }
    begin_text();
    return false;
}

} // namespace

void cons_write(std::string_view bytes)
{
    std::size_t index = 0;
    // Each pass either uses up bytes or returns to the text phase with the same byte, which is
    // then used up there, so the loop always ends.
    while (index < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[index]);
        switch (cons.phase) {
        case ConsPhase::text:
            if (byte == ESC) {
                cons.phase = ConsPhase::escape;
                ++index;
            } else if (byte == FORM_FEED) {
                screen_clear();
                ++index;
            } else {
                // Plain text goes to the screen in runs, not byte by byte.
                const std::size_t end =
                    std::min(bytes.find_first_of(TEXT_BREAKS, index), bytes.size());
                // The run holds at least one byte, since this one is neither ESC nor form feed,
                // and it stops before the next of those.
                screen_write(bytes.substr(index, end - index));
                index = end;
            }
            break;
        case ConsPhase::escape:
            // The index stays put on any other byte, so in "ESC ESC [" the first ESC is shown and
            // the second opens a new sequence.
            if (byte == '[') {
                cons.phase = ConsPhase::control_sequence;
                ++index;
            } else {
                // Not a sequence: the ESC shows as its glyph, the byte as itself.
                begin_text();
                screen_write("\x1b");
            }
            break;
        case ConsPhase::control_sequence:
            if (continue_sequence(byte))
                ++index;
            break;
        }
    }
}

void cons_reset()
{
    // Also drops a half-read sequence and the saved cursor; the screen itself is not touched.
    cons = ConsState{};
}

const ConsState& cons_state()
{
    return cons;
}

} // namespace kestrel
