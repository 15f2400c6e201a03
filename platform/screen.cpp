/*
 * Keeps the local screen in memory as one shared grid of character cells with a cursor, colours
 * and a scrolling window. Text from screen_write is interpreted byte by byte and can wrap or
 * scroll, while screen_put_cells stores straight into cells and leaves the cursor alone. Changes
 * to cells raise cell_writes, and the drawing and cursor calls then give the console a chance to
 * flush. Rows and columns count from 1 throughout.
 */
#include "kestrel/platform/screen.h"

#include "kestrel/platform/console.h"
#include "kestrel/platform/failures.h"

#include <algorithm>

namespace kestrel {

namespace {

LocalScreen screen;

constexpr ScreenCell BLANK_CELL{};
constexpr int TAB_WIDTH = 8;

// Does no range check of its own: callers must pass a row and column already on the screen. Cells
// lie row after row, so row 2, column 1 is index SCREEN_COLUMNS.
ScreenCell& cell_at(int row, int column)
{
    return screen.cells[static_cast<std::size_t>(row - 1) * SCREEN_COLUMNS +
                        static_cast<std::size_t>(column - 1)];
}

// Fills with the default cell, so the current colours do not affect blanked rows.
void blank_rows(int first_row, int last_row)
{
    ++screen.cell_writes;
    for (int row = first_row; row <= last_row; ++row)
        std::fill_n(&cell_at(row, 1), SCREEN_COLUMNS, BLANK_CELL);
}

void scroll_window_up()
{
    ++screen.cell_writes;
    // A one-row window has nothing to move up and is only blanked.
    if (screen.window_bottom > screen.window_top) {
        std::copy(&cell_at(screen.window_top + 1, 1),
                  &cell_at(screen.window_bottom, 1) + SCREEN_COLUMNS,
                  &cell_at(screen.window_top, 1));
    }
    blank_rows(screen.window_bottom, screen.window_bottom);
}

// The last row of the window scrolls it; below the window there is nothing
// to scroll, so the cursor only goes down as far as the screen goes.
void line_feed()
{
    if (screen.cursor_row == screen.window_bottom)
        scroll_window_up();
    else if (screen.cursor_row < SCREEN_ROWS)
        ++screen.cursor_row;
}

void advance_to_column(int column)
{
    // The wrap happens as soon as the last column is filled, not at the next character, so writing
    // the last cell of the window's bottom row scrolls the window.
    if (column > SCREEN_COLUMNS) {
        screen.cursor_column = 1;
        line_feed();
    } else {
        screen.cursor_column = column;
    }
}

std::uint8_t current_attribute()
{
    return screen_attribute(screen.foreground, screen.background);
}

void write_byte(unsigned char byte)
{
    switch (byte) {
    case '\r':
        screen.cursor_column = 1;
        break;
    case '\n':
        line_feed();
        break;
    case '\b':
        screen.cursor_column = std::max(1, screen.cursor_column - 1);
        break;
    case '\a':
        screen_ring_bell();
        break;
    case '\t':
        // Tab stops are columns 1, 9, 17 and so on: from column 10, 9 / 8 * 8 + 8 + 1 gives 17.
        // Cells passed over keep their contents, and a tab past the last stop wraps to the next
        // line.
        advance_to_column((screen.cursor_column - 1) / TAB_WIDTH * TAB_WIDTH + TAB_WIDTH + 1);
        break;
    default:
        cell_at(screen.cursor_row, screen.cursor_column) = ScreenCell{byte, current_attribute()};
        ++screen.cell_writes;
        advance_to_column(screen.cursor_column + 1);
        break;
    }
}

} // namespace

const LocalScreen& local_screen()
{
    return screen;
}

const ScreenCell& screen_cell(int row, int column)
{
    return cell_at(std::clamp(row, 1, SCREEN_ROWS), std::clamp(column, 1, SCREEN_COLUMNS));
}

void screen_reset()
{
    // The count goes on, so the console sees the reset as a change.
    const unsigned long cell_writes = screen.cell_writes;
    // Everything else returns to its default, including the window, the colours and the bell
    // count.
    screen = LocalScreen{};
    screen.cell_writes = cell_writes + 1;
}

void screen_write(std::string_view text)
{
    for (char byte : text)
        write_byte(static_cast<unsigned char>(byte));
    console_flush_if_due();
}

void screen_newline()
{
    screen_write("\r\n");
}

// Clips instead of wrapping: a row off the screen is ignored, and text starting at column -1 loses
// its first two characters. Control bytes are stored as glyphs, not acted on.
void screen_put_cells(int row, int column, std::string_view text)
{
    if (row < 1 || row > SCREEN_ROWS)
        return;
    const std::uint8_t attribute = current_attribute();
    ++screen.cell_writes;
    for (char byte : text) {
        if (column > SCREEN_COLUMNS)
            break;
        if (column >= 1)
            cell_at(row, column) = ScreenCell{static_cast<std::uint8_t>(byte), attribute};
        ++column;
    }
    console_flush_if_due();
}

void screen_set_colour(int foreground, int background)
{
    // As the PC's COLOR statement: a colour the adapter does not have is an
    // illegal function call, not some other colour.
    if (foreground < 0 || foreground > 31 || background < 0 || background > 7)
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    screen.foreground = foreground;
    screen.background = background;
}

std::uint8_t screen_attribute(int foreground, int background)
{
    // Foregrounds 16 to 31 are colours 0 to 15 blinking: 20 on background 1 gives 0x80 | 0x10 | 4
    // = 0x94.
    const int blink = foreground >= 16 ? 0x80 : 0;
    return static_cast<std::uint8_t>(blink | ((background & 7) << 4) | (foreground & 15));
}

void screen_move_cursor(int row, int column)
{
    // Clamped to the screen, not the window, so the cursor may stand outside the scrolling rows.
    screen.cursor_row = std::clamp(row, 1, SCREEN_ROWS);
    screen.cursor_column = std::clamp(column, 1, SCREEN_COLUMNS);
    console_flush_if_due();
}

int screen_cursor_row()
{
    return screen.cursor_row;
}

int screen_cursor_column()
{
    return screen.cursor_column;
}

void screen_show_cursor(bool shown)
{
    screen.cursor_shown = shown;
    console_flush_if_due();
}

// Blanks rows outside the window too; the window and colours stay as set.
void screen_clear()
{
    blank_rows(1, SCREEN_ROWS);
    screen.cursor_row = 1;
    screen.cursor_column = 1;
    console_flush_if_due();
}

void screen_clear_window()
{
    blank_rows(screen.window_top, screen.window_bottom);
    screen.cursor_row = screen.window_top;
    screen.cursor_column = 1;
    console_flush_if_due();
}

// A window of one row is allowed. The cursor is not moved, even if it now lies outside the window.
void screen_set_window(int top_row, int bottom_row)
{
    if (top_row < 1 || bottom_row > SCREEN_ROWS || top_row > bottom_row)
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    screen.window_top = top_row;
    screen.window_bottom = bottom_row;
}

void screen_ring_bell()
{
    ++screen.bells;
    console_flush_if_due();
}

} // namespace kestrel
