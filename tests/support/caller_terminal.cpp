/*
 * Lists the cells in which the caller's terminal differs from an expected picture, so that a
 * failing test can print them all. diff_cells asks a function for each wanted cell;
 * diff_against_screen passes it local_screen_cell, which turns the local screen into that picture.
 */
#include "support/caller_terminal.h"

#include "kestrel/platform/internal/glyphs.h"

namespace kestrel {

std::ostream& operator<<(std::ostream& out, const CellDifference& difference)
{
    return out << "(" << difference.row << "," << difference.column << ") expected "
               << difference.expected << ", got " << difference.got;
}

TerminalCell local_screen_cell(int row, int column)
{
    const ScreenCell& cell = screen_cell(row, column);
    // The screen holds code page 437 bytes, so the glyph is converted to the code point the
    // terminal's cell is compared by.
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
