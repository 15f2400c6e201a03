/*
 * Compares a terminal's screen with what a script step expects and words the difference for the
 * user. check_screen picks the check by the step's kind; each returns nothing when the screen fits
 * and otherwise a text with what was found. Text is matched within one row, and for colours the
 * match is traced back from bytes to columns. The terminal is only read, so a check can be
 * repeated as more output arrives.
 */
#include "run/screen_checks.h"

#include "kestrel/platform/internal/glyphs.h"

#include <cstdio>
#include <vector>

namespace kestrel {

namespace {

// The three masks split the attribute byte without overlap: 0x9E is blink (0x80), background 1
// (0x10) and foreground 14 (0x0E).
constexpr std::uint8_t FOREGROUND_BITS = 0x0F;
constexpr std::uint8_t BACKGROUND_BITS = 0x70;
constexpr std::uint8_t BLINK_BIT = 0x80;

// A row's glyphs in UTF-8 with the column of each byte, so that a match in
// the text names its cells.
struct RowText {
    std::string text;
    std::vector<int> column_of_byte;
};

RowText row_text(const CallerTerminal& terminal, int row)
{
    RowText shown;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        append_utf8(shown.text, terminal.cell(row, column).glyph);
        // Only the bytes just appended get this column, as resize keeps the earlier entries. A
        // block glyph of three bytes in column 5 thus adds three entries of 5, and both members
        // stay equally long.
        shown.column_of_byte.resize(shown.text.size(), column);
    }
    return shown;
}

std::string quoted(const std::string& text)
{
    return match_shown({text, std::nullopt});
}

std::string row_report(const CallerTerminal& terminal, int row)
{
    return "it reads " + quoted(terminal_row_text(terminal, row));
}

// The first and last column of the match's first place in the row.
std::optional<std::pair<int, int>> match_columns(const CallerTerminal& terminal, const Step& step)
{
    const RowText shown = row_text(terminal, step.row);
    std::size_t at = std::string::npos;
    std::size_t length = 0;
    if (step.pattern) {
        std::smatch found;
        // An empty match, as "x*" can give, covers no cell and counts as not found; the last byte
        // below is at + length - 1, which needs a length of at least 1.
        if (std::regex_search(shown.text, found, *step.pattern) && found.length(0) > 0) {
            at = static_cast<std::size_t>(found.position(0));
            length = static_cast<std::size_t>(found.length(0));
        }
    } else {
        at = shown.text.find(step.text);
        length = step.text.size();
    }
    if (at == std::string::npos)
        return std::nullopt;
    // Positions are bytes, not columns. After a three-byte glyph in column 1, a two-letter match
    // at byte 3 covers bytes 3 and 4, which are columns 2 and 3.
    return std::pair{shown.column_of_byte[at], shown.column_of_byte[at + length - 1]};
}

// The foreground is compared every time, background and blink only when the step names them. A
// check for foreground 14 alone accepts 0x9E, since 0x9E & 0x0F is 0x0E; with background 2 asked
// for, the mask 0x7F leaves 0x1E against 0x2E and it fails.
bool colour_fits(std::uint8_t attribute, const ColourCheck& check)
{
    std::uint8_t mask = FOREGROUND_BITS;
    if (check.background)
        mask |= BACKGROUND_BITS;
    if (check.blink)
        mask |= BLINK_BIT;
    return (attribute & mask) == (check.attribute & mask);
}

std::string columns_named(int first, int last)
{
    return first == last ? "column " + std::to_string(first)
                         : "columns " + std::to_string(first) + "-" + std::to_string(last);
}

std::string check_named(const ColourCheck& check)
{
    std::string name = check.blink ? "blink " : "";
    name += pc_colour_name(check.attribute & FOREGROUND_BITS);
    // The shift brings the background down to 0-7, the number pc_colour_name is given.
    if (check.background)
        name += " on " + pc_colour_name((check.attribute & BACKGROUND_BITS) >> 4);
    return name;
}

std::optional<std::string> check_colour(const CallerTerminal& terminal, const Step& step)
{
    const std::string where = "row " + std::to_string(step.row) + " ";
    int first = step.column;
    int last = step.last_column;
    std::string what;
    // Columns count from 1, so 0 is free to mean that the step names its cells by text or pattern.
    if (first == 0) {
        const auto columns = match_columns(terminal, step);
        if (!columns)
            return where + "does not hold " + match_shown(step.match()) + ": " +
                   row_report(terminal, step.row);
        std::tie(first, last) = *columns;
        what = match_shown(step.match()) + " (" + columns_named(first, last) + ")";
    } else {
        what = columns_named(first, last);
    }
    // Every cell of the range must fit, and the first that does not is the one reported.
    for (int column = first; column <= last; ++column) {
        const std::uint8_t attribute = terminal.cell(step.row, column).attribute;
        if (!colour_fits(attribute, step.colour))
            return where + what + " should be " + check_named(step.colour) + ": column " +
                   std::to_string(column) + " is " + attribute_name(attribute);
    }
    return std::nullopt;
}

std::optional<std::string> check_row(const CallerTerminal& terminal, const Step& step)
{
    // This text ends at the row's last glyph that is not blank, so a match that needs blanks at
    // the end fails here, while a colour step searches the full row.
    const std::string row = terminal_row_text(terminal, step.row);
    if (row_matches(step.match(), row))
        return std::nullopt;
    return "row " + std::to_string(step.row) + " does not hold " + match_shown(step.match()) +
           ": " + row_report(terminal, step.row);
}

std::optional<std::string> check_absent(const CallerTerminal& terminal, const Step& step)
{
    // Row 0 stands for the whole screen.
    const int first = step.row == 0 ? 1 : step.row;
    const int last = step.row == 0 ? SCREEN_ROWS : step.row;
    for (int row = first; row <= last; ++row) {
        if (row_matches(step.match(), terminal_row_text(terminal, row)))
            return "row " + std::to_string(row) + " holds " + match_shown(step.match()) + ": " +
                   row_report(terminal, row);
    }
    return std::nullopt;
}

std::optional<std::string> check_cursor(const CallerTerminal& terminal, const Step& step)
{
    if (terminal.cursor_row() == step.row && terminal.cursor_column() == step.column)
        return std::nullopt;
    return "the cursor is not at row " + std::to_string(step.row) + " column " +
           std::to_string(step.column) + ": it is at row " + std::to_string(terminal.cursor_row()) +
           " column " + std::to_string(terminal.cursor_column());
}

} // namespace

// Rows are tried one by one, so text that wraps onto the next row is not found.
bool screen_shows(const CallerTerminal& terminal, const Match& match)
{
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        if (row_matches(match, terminal_row_text(terminal, row)))
            return true;
    }
    return false;
}

std::optional<std::string> check_screen(const CallerTerminal& terminal, const Step& step)
{
    switch (step.kind) {
    case StepKind::expect:
    case StepKind::expect_sysop:
        return check_row(terminal, step);
    case StepKind::expect_not:
        return check_absent(terminal, step);
    case StepKind::cursor:
        return check_cursor(terminal, step);
    case StepKind::colour:
        return check_colour(terminal, step);
    // Steps of other kinds ask nothing of the screen and give the same empty result as a check
    // that passed.
    default:
        return std::nullopt;
    }
}

std::string attribute_name(std::uint8_t attribute)
{
    return std::string((attribute & BLINK_BIT) != 0 ? "blink " : "") +
           pc_colour_name(attribute & FOREGROUND_BITS) + " on " +
           pc_colour_name((attribute & BACKGROUND_BITS) >> 4);
}

std::string terminal_colours_text(const CallerTerminal& terminal)
{
    std::string text;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        char number[8];
        std::snprintf(number, sizeof number, "%2d|", row);
        text += number;
        int first = 1;
        // Goes one past the last column so that the row's final run is written too. The column
        // test comes first in the condition, which keeps that extra turn from reading a cell
        // outside the row.
        for (int column = 2; column <= SCREEN_COLUMNS + 1; ++column) {
            const std::uint8_t run = terminal.cell(row, first).attribute;
            if (column <= SCREEN_COLUMNS && terminal.cell(row, column).attribute == run)
                continue;
            // A run ends at column - 1. With a change at column 11, columns 1 to 10 are written as
            // "1-10" and the next run starts at 11; a run of one cell gets its number alone.
            text += (first == 1 ? "" : ", ") + std::to_string(first) +
                    (column - 1 == first ? "" : "-" + std::to_string(column - 1)) + " " +
                    attribute_name(run);
            first = column;
        }
        text += "\n";
    }
    return text + "cursor " + std::to_string(terminal.cursor_row()) + " " +
           std::to_string(terminal.cursor_column()) + "\n";
}

} // namespace kestrel
