// The caller's terminal (run/caller_terminal.h) compared with the local
// screen model.
#pragma once

#include "kestrel/platform/internal/screen.h"
#include "run/caller_terminal.h"

#include <functional>
#include <ostream>
#include <vector>

namespace kestrel {

struct CellDifference {
    int row = 0;
    int column = 0;
    TerminalCell expected; // the local screen
    TerminalCell got;      // the caller's terminal
    bool operator==(const CellDifference&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CellDifference& difference);

// A cell of the local screen model in the same terms (NUL shows as a blank).
TerminalCell local_screen_cell(int row, int column);

using ExpectedCell = std::function<TerminalCell(int row, int column)>;

// Every cell of rows first_row-last_row where the terminal differs from
// expected, row by row, left to right.
std::vector<CellDifference> diff_cells(const CallerTerminal& terminal, const ExpectedCell& expected,
                                       int first_row = 1, int last_row = SCREEN_ROWS);
std::vector<CellDifference> diff_against_screen(const CallerTerminal& terminal, int first_row = 1,
                                                int last_row = SCREEN_ROWS);

} // namespace kestrel
