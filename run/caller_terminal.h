// The caller's terminal: libvterm fed with what the caller received, read
// back in PC terms (each cell's glyph and PC attribute) and as text.
#pragma once

#include "kestrel/platform/internal/screen.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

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

std::ostream& operator<<(std::ostream& out, const TerminalCell& cell);

// A terminal shows NUL as a blank.
char32_t shown_glyph(char32_t code_point);

// 80 x 25, bold shown as bright (as on a PC), default colours grey on black.
class CallerTerminal {
public:
    explicit CallerTerminal(CallerCharset charset = CallerCharset::cp437);
    ~CallerTerminal();
    CallerTerminal(const CallerTerminal&) = delete;
    CallerTerminal& operator=(const CallerTerminal&) = delete;

    void feed(std::string_view bytes);
    // What the terminal answered since (a cursor position report for a
    // request), to send back to the door as a real terminal does.
    std::string take_answers();

    // Rows and columns from 1.
    TerminalCell cell(int row, int column) const;
    int cursor_row() const;
    int cursor_column() const;

private:
    VTerm* vterm_;
    VTermScreen* screen_;
    CallerCharset charset_;
    std::string answers_;
};

// The bytes the caller received as the terminal shows them, in UTF-8: a
// CP437 terminal shows controls and ASCII as they are, the upper half through
// the glyph table; a UTF-8 terminal's bytes are UTF-8 already.
std::string caller_text_as_utf8(std::string_view bytes, CallerCharset charset);

// A row's glyphs as UTF-8, without the blanks at its end.
std::string terminal_row_text(const CallerTerminal& terminal, int row);
// The screen as kestrel-run --screen writes it: the 25 rows, each ended by
// LF, then "cursor ROW COLUMN".
std::string terminal_screen_text(const CallerTerminal& terminal);

} // namespace kestrel
