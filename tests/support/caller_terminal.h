// The caller's terminal: libvterm fed with what the caller received, read
// back in PC terms so it can be compared with the local screen model.
#pragma once

#include "kestrel/platform/screen.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace kestrel {

// What the caller's line carries: CP437 bytes (the default) or UTF-8
// (KESTREL_CALLER_CHARSET=utf-8).
enum class CallerCharset { cp437, utf8 };

// A cell as a PC shows it: the Unicode code point of its glyph and the PC
// attribute byte (bit 7 blink, bits 4-6 background, bits 0-3 foreground).
struct TerminalCell {
    char32_t glyph = U' ';
    std::uint8_t attribute = DEFAULT_ATTRIBUTE;
    bool operator==(const TerminalCell&) const = default;
};

struct CellDifference {
    int row = 0;
    int column = 0;
    TerminalCell expected; // the local screen
    TerminalCell got;      // the caller's terminal
    bool operator==(const CellDifference&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TerminalCell& cell);
std::ostream& operator<<(std::ostream& out, const CellDifference& difference);

// 80 x 25, bold shown as bright (as on a PC), default colours grey on black.
class CallerTerminal {
public:
    explicit CallerTerminal(CallerCharset charset = CallerCharset::cp437);
    ~CallerTerminal();
    CallerTerminal(const CallerTerminal&) = delete;
    CallerTerminal& operator=(const CallerTerminal&) = delete;

    void feed(std::string_view bytes);

    // Rows and columns from 1.
    TerminalCell cell(int row, int column) const;
    int cursor_row() const;
    int cursor_column() const;

private:
    VTerm* vterm_;
    VTermScreen* screen_;
    CallerCharset charset_;
};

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
