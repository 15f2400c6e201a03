/*
 * Turns a rectangle of the local screen model back into bytes for the caller's terminal. Each row
 * starts with a cursor move, and a colour sequence goes out only where it differs from the last
 * one sent.
 */
#include "kestrel/veldcom/internal/caller_repaint.h"

#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/internal/ansi.h"
#include "kestrel/veldcom/internal/colour_codes.h"

#include <cstdint>

namespace kestrel {

namespace {

constexpr std::uint8_t CALLER_DELETE = 0x7f;

// A cell as the caller's terminal is to show it: controls drew nothing
// there, so a blank.
char caller_glyph(std::uint8_t glyph)
{
    return glyph < ' ' || glyph == CALLER_DELETE ? ' ' : static_cast<char>(glyph);
}

ColourPair cell_colours(std::uint8_t attribute)
{
    // Attribute bit 7 becomes 16 on the foreground: 0x9E gives 14 + 16 = 30 on background 1.
    const int blink = (attribute & 0x80) != 0 ? 16 : 0;
    return {static_cast<std::int16_t>((attribute & 0x0F) + blink),
            static_cast<std::int16_t>((attribute >> 4) & 0x07)};
}

} // namespace

std::string caller_repaint(const ScreenRect& rect)
{
    std::string bytes;
    // Empty at first, so with ANSI on the first cell sends its colours whatever the terminal last
    // used; without ANSI every sequence is empty too and none is added.
    std::string colours;
    for (int row = rect.top; row <= rect.bottom; ++row) {
        bytes += ansi_cursor_position(row, rect.left);
        for (int column = rect.left; column <= rect.right; ++column) {
            const ScreenCell& cell = screen_cell(row, column);
            const ColourPair pair = cell_colours(cell.attribute);
            std::string sequence = ansi_colour_sequence(pair.foreground, pair.background);
            if (sequence != colours) {
                bytes += sequence;
                colours = sequence;
            }
            bytes.push_back(caller_glyph(cell.glyph));
        }
    }
    return bytes;
}

std::string caller_cursor_and_colour()
{
    const LocalScreen& screen = local_screen();
    return ansi_cursor_position(screen.cursor_row, screen.cursor_column) +
           ansi_colour_sequence(static_cast<std::int16_t>(screen.foreground),
                                static_cast<std::int16_t>(screen.background));
}

} // namespace kestrel
