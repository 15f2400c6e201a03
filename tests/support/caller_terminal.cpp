#include "support/caller_terminal.h"

#include "kestrel/platform/glyphs.h"

#include <iomanip>

#include <vterm.h>

namespace kestrel {

namespace {

constexpr int BRIGHT = 8;
constexpr std::uint8_t BLINK_BIT = 0x80;

// ANSI colour order to PC colour order.
constexpr int PC_COLOUR_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int pc_colour(const VTermColor& colour, int default_colour)
{
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15)
        return default_colour; // the door never sends other colours
    const int index = colour.indexed.idx;
    return PC_COLOUR_OF_ANSI[index % 8] + (index >= 8 ? BRIGHT : 0);
}

char32_t shown_glyph(char32_t code_point)
{
    return code_point == 0 ? U' ' : code_point;
}

} // namespace

std::ostream& operator<<(std::ostream& out, const TerminalCell& cell)
{
    const auto flags = out.flags();
    out << "U+" << std::hex << std::uppercase << std::setw(4) << std::setfill('0')
        << static_cast<std::uint32_t>(cell.glyph) << " attr " << std::setw(2)
        << static_cast<int>(cell.attribute);
    out.flags(flags);
    return out;
}

std::ostream& operator<<(std::ostream& out, const CellDifference& difference)
{
    return out << "(" << difference.row << "," << difference.column << ") expected "
               << difference.expected << ", got " << difference.got;
}

CallerTerminal::CallerTerminal(CallerCharset charset)
    : vterm_(vterm_new(SCREEN_ROWS, SCREEN_COLUMNS)), screen_(vterm_obtain_screen(vterm_)),
      charset_(charset)
{
    vterm_set_utf8(vterm_, 1);
    vterm_state_set_bold_highbright(vterm_obtain_state(vterm_), 1);
    vterm_screen_reset(screen_, 1);
}

CallerTerminal::~CallerTerminal()
{
    vterm_free(vterm_);
}

void CallerTerminal::feed(std::string_view bytes)
{
    std::string utf8;
    if (charset_ == CallerCharset::utf8) {
        utf8 = bytes;
    } else {
        // A CP437 terminal: controls and ASCII as they are, the upper half
        // through the glyph table.
        for (char byte : bytes) {
            const auto code = static_cast<std::uint8_t>(byte);
            if (code < 0x80)
                utf8.push_back(byte);
            else
                append_utf8(utf8, cp437_code_point(code));
        }
    }
    vterm_input_write(vterm_, utf8.data(), utf8.size());
    vterm_screen_flush_damage(screen_);
}

TerminalCell CallerTerminal::cell(int row, int column) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    int foreground = pc_colour(cell.fg, 7);
    int background = pc_colour(cell.bg, 0) % BRIGHT;
    // Bold on the default colour is bright too; indexed colours come bright
    // already.
    if (cell.attrs.bold && foreground < BRIGHT)
        foreground += BRIGHT;
    if (cell.attrs.reverse) {
        const int swapped = foreground;
        foreground = background;
        background = swapped % BRIGHT;
    }
    auto attribute = static_cast<std::uint8_t>(foreground | background << 4);
    if (cell.attrs.blink)
        attribute |= BLINK_BIT;
    return {shown_glyph(cell.chars[0]), attribute};
}

int CallerTerminal::cursor_row() const
{
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return position.row + 1;
}

int CallerTerminal::cursor_column() const
{
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return position.col + 1;
}

TerminalCell local_screen_cell(int row, int column)
{
    const ScreenCell& cell = screen_cell(row, column);
    return {shown_glyph(cp437_code_point(cell.glyph)), cell.attribute};
}

std::vector<CellDifference> diff_cells(const CallerTerminal& terminal, const ExpectedCell& expected,
                                       int first_row, int last_row)
{
    std::vector<CellDifference> differences;
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            const TerminalCell want = expected(row, column);
            const TerminalCell got = terminal.cell(row, column);
            if (want != got)
                differences.push_back({row, column, want, got});
        }
    }
    return differences;
}

std::vector<CellDifference> diff_against_screen(const CallerTerminal& terminal, int first_row,
                                                int last_row)
{
    return diff_cells(terminal, local_screen_cell, first_row, last_row);
}

} // namespace kestrel
