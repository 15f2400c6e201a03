#include "run/caller_terminal.h"

#include "kestrel/platform/internal/glyphs.h"

#include <iomanip>
#include <utility>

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
    // The two orders swap red with blue and yellow with cyan, and bright colours keep their
    // distance of 8. ANSI 9, bright red, has remainder 1, which maps to 4, and 4 + 8 gives PC 12.
    const int index = colour.indexed.idx;
    return PC_COLOUR_OF_ANSI[index % 8] + (index >= 8 ? BRIGHT : 0);
}

} // namespace

char32_t shown_glyph(char32_t code_point)
{
    return code_point == 0 ? U' ' : code_point;
}

std::ostream& operator<<(std::ostream& out, const TerminalCell& cell)
{
    const auto flags = out.flags();
    // setw holds for one item only, so it is given again for the attribute, while hex and
    // uppercase last until the saved flags are put back.
    out << "U+" << std::hex << std::uppercase << std::setw(4) << std::setfill('0')
        << static_cast<std::uint32_t>(cell.glyph) << " attr " << std::setw(2)
        << static_cast<int>(cell.attribute);
    out.flags(flags);
    return out;
}

CallerTerminal::CallerTerminal(CallerCharset charset)
    : vterm_(vterm_new(SCREEN_ROWS, SCREEN_COLUMNS)), screen_(vterm_obtain_screen(vterm_)),
      charset_(charset)
{
    vterm_set_utf8(vterm_, 1);
    vterm_state_set_bold_highbright(vterm_obtain_state(vterm_), 1);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(
        vterm_,
        [](const char* bytes, std::size_t length, void* answers) {
            static_cast<std::string*>(answers)->append(bytes, length);
        },
        &answers_);
}

CallerTerminal::~CallerTerminal()
{
    // This frees the screen as well, since it belongs to the VTerm.
    vterm_free(vterm_);
}

void CallerTerminal::feed(std::string_view bytes)
{
    const std::string utf8 = caller_text_as_utf8(bytes, charset_);
    vterm_input_write(vterm_, utf8.data(), utf8.size());
    vterm_screen_flush_damage(screen_);
}

std::string CallerTerminal::take_answers()
{
    return std::exchange(answers_, std::string());
}

TerminalCell CallerTerminal::cell(int row, int column) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    int foreground = pc_colour(cell.fg, 7);
    // The attribute byte has three bits for the background, so a bright one loses its brightness:
    // 12 becomes 4. Without this it would spill into the blink bit.
    int background = pc_colour(cell.bg, 0) % BRIGHT;
    // Bold on the default colour is bright too; indexed colours come bright
    // already.
    if (cell.attrs.bold && foreground < BRIGHT)
        foreground += BRIGHT;
    // The swap comes after bold has been applied. Bold default text is 15 on 0, which turns into 0
    // on 15 % 8 = 7, attribute 0x70.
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

std::string caller_text_as_utf8(std::string_view bytes, CallerCharset charset)
{
    if (charset == CallerCharset::utf8)
        return std::string(bytes);
    std::string utf8;
    for (char byte : bytes) {
        // char may be signed, and without the cast the upper half would compare as negative and
        // pass for ASCII.
        const auto code = static_cast<std::uint8_t>(byte);
        if (code < 0x80)
            utf8.push_back(byte);
        else
            append_utf8(utf8, cp437_code_point(code));
    }
    return utf8;
}

std::string terminal_row_text(const CallerTerminal& terminal, int row)
{
    std::string text;
    // Only the glyph counts, so coloured blanks at the end are dropped too, and a blank row gives
    // an empty text.
    int shown = SCREEN_COLUMNS;
    while (shown > 0 && terminal.cell(row, shown).glyph == U' ')
        --shown;
    for (int column = 1; column <= shown; ++column)
        append_utf8(text, terminal.cell(row, column).glyph);
    return text;
}

std::string terminal_screen_text(const CallerTerminal& terminal)
{
    std::string text;
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        text += terminal_row_text(terminal, row) + "\n";
    return text + "cursor " + std::to_string(terminal.cursor_row()) + " " +
           std::to_string(terminal.cursor_column()) + "\n";
}

} // namespace kestrel
