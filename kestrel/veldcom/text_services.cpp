/*
 * Draws double-line boxes, rubs out characters and prints rainbow text, keeping the caller's
 * terminal and the local screen model in step. Box rows go through door_locate and door_print,
 * while erasing and rainbow text pair the bytes for the caller with a callback that makes the same
 * change on the model. Boxes and rainbow text do nothing without ANSI; erase_back does not look at
 * that setting.
 */
#include "kestrel/veldcom/text_services.h"
#include "kestrel/veldcom/internal/output.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/ansi.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/output.h"

#include <algorithm>

namespace kestrel {

namespace {

constexpr unsigned char BOX_TOP_LEFT = 0xC9;
constexpr unsigned char BOX_HORIZONTAL = 0xCD;
constexpr unsigned char BOX_TOP_RIGHT = 0xBB;
constexpr unsigned char BOX_VERTICAL = 0xBA;
constexpr unsigned char BOX_BOTTOM_LEFT = 0xC8;
constexpr unsigned char BOX_BOTTOM_RIGHT = 0xBC;
constexpr std::int16_t BOX_MINIMUM = 2;

// Backspace, a blank over the character, and a second backspace because the blank moves the cursor
// on.
constexpr const char* ERASE_ONE = "\x08 \x08";

std::string glyph(unsigned char byte)
{
    return std::string(1, static_cast<char>(byte));
}

// One row of the box: its two end characters and, when there is room, one
// print of the filling between them.
void draw_box_row(unsigned char left_end, unsigned char filling, unsigned char right_end,
                  std::int16_t width)
{
    door_print(glyph(left_end));
    // draw_box has already raised width to at least 2, so the subtraction cannot go below zero; at
    // exactly 2 the ends touch.
    if (width > BOX_MINIMUM)
        door_print(
            std::string(static_cast<std::size_t>(width - BOX_MINIMUM), static_cast<char>(filling)));
    door_print(glyph(right_end));
}

void set_default_colour_on_model()
{
    screen_set_colour(DEFAULT_COLOUR_PAIR.foreground, DEFAULT_COLOUR_PAIR.background);
}

// At column 1 there is nothing to the left: that cell is blanked and the
// cursor stays.
void erase_one_on_model()
{
    const int row = screen_cursor_row();
    const int column = std::max(1, screen_cursor_column() - 1);
    screen_move_cursor(row, column);
    screen_put_cells(row, column, " ");
}

} // namespace

void draw_box(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
              std::int16_t foreground, std::int16_t background)
{
    if (!door.ansi_enabled)
        return;
    apply_colour_pair_direct({foreground, background});
    door_locate(top, left);
    // right and bottom lie one past the box's edges.
    const auto width = std::max<std::int16_t>(static_cast<std::int16_t>(right - left), BOX_MINIMUM);
    // Edges given in the wrong order still draw: top 9 and bottom 3 give -6, raised to 2, which is
    // a top and a bottom row with nothing between.
    const auto height =
        std::max<std::int16_t>(static_cast<std::int16_t>(bottom - top), BOX_MINIMUM);
    draw_box_row(BOX_TOP_LEFT, BOX_HORIZONTAL, BOX_TOP_RIGHT, width);
    // With top 3 and bottom 9 the height is 6: the top edge is on row 3, i runs from 1 to 4 for
    // rows 4-7, and the bottom edge lands on row 8.
    for (std::int16_t i = 1; i < height - 1; ++i) {
        door_locate(static_cast<std::int16_t>(top + i), left);
        draw_box_row(BOX_VERTICAL, ' ', BOX_VERTICAL, width);
    }
    door_locate(static_cast<std::int16_t>(top + height - 1), left);
    draw_box_row(BOX_BOTTOM_LEFT, BOX_HORIZONTAL, BOX_BOTTOM_RIGHT, width);
    // The colour goes back to the default before the line end, so that the line end no longer
    // carries the box's colours.
    write_caller_then_local(
        ansi_colour_sequence(DEFAULT_COLOUR_PAIR.foreground, DEFAULT_COLOUR_PAIR.background),
        set_default_colour_on_model);
    door_newline();
}

void erase_back(std::int16_t count)
{
    // A count of zero or less sends nothing.
    for (std::int16_t i = 0; i < count; ++i)
        write_local_then_caller(ERASE_ONE, erase_one_on_model);
}

void door_print_rainbow(std::string_view text, std::int16_t& foreground, std::int16_t background)
{
    // Without ANSI the text is not shown in plain form either, and foreground keeps its value.
    if (!door.ansi_enabled)
        return;
    // 16 is let through for the first character, as the cycle always was.
    if (foreground < RAINBOW_FIRST || foreground > RAINBOW_LAST + 1)
        foreground = RAINBOW_FIRST;
    for (char ch : text) {
        // Looked at before each character; when the carrier is gone, foreground already holds the
        // colour the next character would have had.
        if (!carrier_check(door.trap_events))
            return;
        const std::string coloured = ansi_colour_sequence(foreground, background) + ch;
        write_local_then_caller(coloured, [&] {
            screen_set_colour(foreground, background);
            screen_write(std::string_view(&ch, 1));
        });
        // Starting at 14, three characters get 14, 15 and 9, and foreground comes back as 10,
        // ready for a following call.
        ++foreground;
        if (foreground > RAINBOW_LAST)
            foreground = RAINBOW_FIRST;
    }
}

void door_print_rainbow_from(std::string_view text, std::int16_t first_colour,
                             std::int16_t background)
{
    std::int16_t colour = first_colour;
    door_print_rainbow(text, colour, background);
}

} // namespace kestrel
