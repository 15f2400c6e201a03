/*
 * Keeps the local screen as a grid of glyph and attribute cells, with a cursor, a scrolling window
 * and current colours. Written text goes through screen_write, which splits it into stretches of
 * plain cells and single control bytes; both move the cursor and may scroll the window. Changes to
 * cells gather in one pending rectangle, and the public operation that made them ends by handing
 * it to the listener. Everything lives in one file-wide state, which other code reads through
 * const references.
 */
#include "kestrel/platform/internal/screen.h"

#include "kestrel/platform/failures.h"

#include <algorithm>
#include <utility>

namespace kestrel {

namespace {

ScreenState screen;

constexpr ScreenCell BLANK_CELL{};
constexpr int TAB_WIDTH = 8;

// Rows and columns count from 1 and are not checked here, so callers must pass them in range. With
// 80 columns, row 2, column 3 is index 1 * 80 + 2 = 82.
ScreenCell& cell_at(int row, int column)
{
    return screen.model.cells[static_cast<std::size_t>(row - 1) * SCREEN_COLUMNS +
                              static_cast<std::size_t>(column - 1)];
}

void damage(int top, int left, int bottom, int right)
{
    screen.unreported = screen.unreported.joined({top, left, bottom, right});
}

void damage_rows(int top, int bottom)
{
    damage(top, 1, bottom, SCREEN_COLUMNS);
}

// The end of an operation: the listener hears of the cells it changed, then
// that it is over.
void report_changes()
{
    // The pending rectangle is emptied before the listener is called, and also when there is none,
    // so a listener set later does not hear of old changes.
    const ScreenRect cells = std::exchange(screen.unreported, ScreenRect{});
    if (screen.listener == nullptr)
        return;
    if (!cells.empty())
        screen.listener->damage(cells);
    screen.listener->changed();
}

void blank_rows(int first_row, int last_row)
{
    damage_rows(first_row, last_row);
    for (int row = first_row; row <= last_row; ++row)
        std::fill_n(&cell_at(row, 1), SCREEN_COLUMNS, BLANK_CELL);
}

// Moves the window's rows up by one and blanks the last; rows outside the window stay. The cursor
// is not touched.
void scroll_window_up()
{
    damage_rows(screen.model.window_top, screen.model.window_bottom);
    // A window of one row has nothing to move and is only blanked.
    if (screen.model.window_bottom > screen.model.window_top) {
        // The destination starts before the source, so a forward copy is right although the two
        // overlap.
        std::copy(&cell_at(screen.model.window_top + 1, 1),
                  &cell_at(screen.model.window_bottom, 1) + SCREEN_COLUMNS,
                  &cell_at(screen.model.window_top, 1));
    }
    blank_rows(screen.model.window_bottom, screen.model.window_bottom);
}

// The last row of the window scrolls it; below the window there is nothing
// to scroll, so the cursor only goes down as far as the screen goes.
void line_feed()
{
    if (screen.model.cursor_row == screen.model.window_bottom)
        scroll_window_up();
    else if (screen.model.cursor_row < SCREEN_ROWS)
        ++screen.model.cursor_row;
}

// Takes a column up to one or more past the edge: a cell written in the last column wraps at once,
// not when the next byte comes.
void advance_to_column(int column)
{
    if (column > SCREEN_COLUMNS) {
        screen.model.cursor_column = 1;
        line_feed();
    } else {
        screen.model.cursor_column = column;
    }
}

std::uint8_t current_attribute()
{
    return screen_attribute(screen.model.foreground, screen.model.background);
}

void write_byte(unsigned char byte)
{
    switch (byte) {
    case '\r':
        screen.model.cursor_column = 1;
        break;
    case '\n':
        line_feed();
        break;
    case '\b':
        screen.model.cursor_column = std::max(1, screen.model.cursor_column - 1);
        break;
    case '\a':
        // The bell reports too, so a listener hears of the cells written before it while the rest
        // of the text is still to come.
        screen_ring_bell();
        break;
    case '\t':
        // Stops are at columns 1, 9, 17 and so on: from column 10, 9 / 8 * 8 + 8 + 1 = 17. From
        // column 73 on the result is 81, which wraps. The cells passed over keep their contents.
        advance_to_column((screen.model.cursor_column - 1) / TAB_WIDTH * TAB_WIDTH + TAB_WIDTH + 1);
        break;
    default:
        cell_at(screen.model.cursor_row, screen.model.cursor_column) =
            ScreenCell{byte, current_attribute()};
        damage(screen.model.cursor_row, screen.model.cursor_column, screen.model.cursor_row,
               screen.model.cursor_column);
        advance_to_column(screen.model.cursor_column + 1);
        break;
    }
}

// BEL, BS, TAB, LF and CR, all below 14: one comparison for most bytes.
bool moves_the_cursor(char byte)
{
    const auto code = static_cast<unsigned char>(byte);
    return code <= '\r' &&
           (code == '\r' || code == '\n' || code == '\b' || code == '\a' || code == '\t');
}

// The bytes from `at` that are cells of the cursor's row: up to a control
// byte that moves the cursor, or the row's end.
std::size_t cells_in_row(std::string_view text, std::size_t at)
{
    const int columns_left = SCREEN_COLUMNS - screen.model.cursor_column + 1;
    const auto room = static_cast<std::size_t>(columns_left);
    const std::size_t last = std::min(text.size(), at + room);
    std::size_t end = at;
    while (end < last && !moves_the_cursor(text[end]))
        ++end;
    return end - at;
}

// As write_byte of each, a row's stretch at a time.
void write_cells(std::string_view cells)
{
    const int row = screen.model.cursor_row;
    const int column = screen.model.cursor_column;
    const std::uint8_t attribute = current_attribute();
    ScreenCell* cell = &cell_at(row, column);
    for (char byte : cells)
        *cell++ = ScreenCell{static_cast<std::uint8_t>(byte), attribute};
    // Two bytes from column 79 end at column 80, and advancing to 81 wraps to the next row.
    const int last = column + static_cast<int>(cells.size()) - 1;
    damage(row, column, row, last);
    advance_to_column(last + 1);
}

} // namespace

const LocalScreen& local_screen()
{
    return screen.model;
}

// Positions off the screen read the nearest edge cell.
const ScreenCell& screen_cell(int row, int column)
{
    return cell_at(std::clamp(row, 1, SCREEN_ROWS), std::clamp(column, 1, SCREEN_COLUMNS));
}

void screen_listen(const ScreenListener* listener)
{
    screen.listener = listener;
}

// Forgets the listener and any unreported change as well, and reports nothing.
void screen_reset()
{
    screen = ScreenState{};
}

const ScreenState& screen_state()
{
    return screen;
}

void screen_write(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        // The cursor's column is never past the edge, so a count of 0 means a control byte is
        // next; write_byte takes it and the loop moves on.
        if (const std::size_t cells = cells_in_row(text, at); cells > 0) {
            write_cells(text.substr(at, cells));
            at += cells;
        } else {
            write_byte(static_cast<unsigned char>(text[at++]));
        }
    }
    report_changes();
}

void screen_newline()
{
    screen_write("\r\n");
}

// Writes at a fixed place without wrapping, scrolling or moving the cursor; control bytes are
// stored as glyphs.
void screen_put_cells(int row, int column, std::string_view text)
{
    if (row < 1 || row > SCREEN_ROWS)
        return;
    const std::uint8_t attribute = current_attribute();
    for (char byte : text) {
        if (column > SCREEN_COLUMNS)
            break;
        // Text that starts left of the screen loses its head: from column -1, "ABCD" shows C in
        // column 1.
        if (column >= 1) {
            cell_at(row, column) = ScreenCell{static_cast<std::uint8_t>(byte), attribute};
            damage(row, column, row, column);
        }
        ++column;
    }
    report_changes();
}

void screen_set_colour(int foreground, int background)
{
    // As the PC's COLOR statement: a colour the adapter does not have is an
    // illegal function call, not some other colour.
    if (foreground < 0 || foreground > 31 || background < 0 || background > 7)
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    // Affects only cells written later, so there is nothing to report.
    screen.model.foreground = foreground;
    screen.model.background = background;
}

// Foregrounds 16 to 31 are the low sixteen colours with the blink bit: 20 on 1 gives 0x80 | 0x10 |
// 4 = 0x94.
std::uint8_t screen_attribute(int foreground, int background)
{
    const int blink = foreground >= 16 ? 0x80 : 0;
    return static_cast<std::uint8_t>(blink | ((background & 7) << 4) | (foreground & 15));
}

void screen_move_cursor(int row, int column)
{
    screen.model.cursor_row = std::clamp(row, 1, SCREEN_ROWS);
    screen.model.cursor_column = std::clamp(column, 1, SCREEN_COLUMNS);
    report_changes();
}

int screen_cursor_row()
{
    return screen.model.cursor_row;
}

int screen_cursor_column()
{
    return screen.model.cursor_column;
}

void screen_show_cursor(bool shown)
{
    screen.model.cursor_shown = shown;
    report_changes();
}

// Blanks the whole screen, rows outside the window included, and leaves the window's bounds as
// they are.
void screen_clear()
{
    blank_rows(1, SCREEN_ROWS);
    screen.model.cursor_row = 1;
    screen.model.cursor_column = 1;
    report_changes();
}

void screen_restore(const LocalScreen& saved)
{
    // The bell count carries on across a restore instead of going back to the saved one.
    const unsigned bells = screen.model.bells;
    screen.model = saved;
    screen.model.bells = bells;
    damage_rows(1, SCREEN_ROWS);
    report_changes();
}

void screen_clear_window()
{
    blank_rows(screen.model.window_top, screen.model.window_bottom);
    screen.model.cursor_row = screen.model.window_top;
    screen.model.cursor_column = 1;
    report_changes();
}

// The cursor stays where it is, even if that is outside the new window.
void screen_set_window(int top_row, int bottom_row)
{
    if (top_row < 1 || bottom_row > SCREEN_ROWS || top_row > bottom_row)
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    screen.model.window_top = top_row;
    screen.model.window_bottom = bottom_row;
}

void screen_ring_bell()
{
    ++screen.model.bells;
    report_changes();
}

} // namespace kestrel
