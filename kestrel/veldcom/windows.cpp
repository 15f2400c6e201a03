/*
 * Opens framed windows over the page, prints lines in them and takes them away again. window_open
 * copies the covered cells, the cursor and the colour from the local screen model into the
 * DoorWindow before it draws; window_close puts them back into the model and then repaints the
 * caller's screen from it, so the caller's terminal is never asked what it shows. The DoorWindow
 * is the only record of what was covered, so it must be kept until the close. Without ANSI the
 * three calls come down to plain lines.
 */
#include "kestrel/veldcom/windows.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/ansi.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/internal/ansi.h"
#include "kestrel/veldcom/internal/caller_repaint.h"
#include "kestrel/veldcom/internal/output.h"
#include "kestrel/veldcom/output.h"

namespace kestrel {

namespace {

constexpr char FRAME_TOP_LEFT = '\xC9';
constexpr char FRAME_HORIZONTAL = '\xCD';
constexpr char FRAME_TOP_RIGHT = '\xBB';
constexpr char FRAME_VERTICAL = '\xBA';
constexpr char FRAME_BOTTOM_LEFT = '\xC8';
constexpr char FRAME_BOTTOM_RIGHT = '\xBC';

bool ansi_caller()
{
    return static_cast<bool>(door.ansi_enabled);
}

int inside_width(const WindowFrame& frame)
{
    // Columns 10 to 20 leave 9 inside; check_frame makes sure the result is at least 1 before it
    // is used as an unsigned size.
    return frame.right - frame.left - 1;
}

void check_frame(const WindowFrame& frame)
{
    const bool on_screen = frame.top >= 1 && frame.left >= 1 && frame.bottom <= LAST_WINDOW_ROW &&
                           frame.right <= SCREEN_COLUMNS;
    // A difference of 2 between opposite edges leaves exactly one row or column inside.
    if (!on_screen || frame.bottom - frame.top < 2 || frame.right - frame.left < 2)
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
}

ScreenRect rect_of(const WindowFrame& frame)
{
    return {frame.top, frame.left, frame.bottom, frame.right};
}

std::string cells_of(const ScreenRect& rect)
{
    // Two bytes a cell, glyph then attribute, so 3 rows of 10 columns make 60 bytes; window_close
    // reads them back in this same order.
    std::string cells;
    for (int row = rect.top; row <= rect.bottom; ++row) {
        for (int column = rect.left; column <= rect.right; ++column) {
            const ScreenCell& cell = screen_cell(row, column);
            cells.push_back(static_cast<char>(cell.glyph));
            cells.push_back(static_cast<char>(cell.attribute));
        }
    }
    return cells;
}

// The top edge with the title in the middle, cut to fit between blanks.
std::string top_edge(const WindowFrame& frame)
{
    const auto width = static_cast<std::size_t>(inside_width(frame));
    std::string edge(width, FRAME_HORIZONTAL);
    // Colour codes go first, so that size() counts visible characters and the title is centred by
    // what shows.
    std::string title = strip_colour_codes(frame.title);
    // Two blanks and one character need 3 columns; a narrower inside keeps a plain edge, and width
    // - 2 stays above zero.
    if (!title.empty() && width >= 3) {
        title = " " + title.substr(0, width - 2) + " ";
        // For a width of 20, "Help" with its blanks takes 6, so it starts at offset 7 with 7 line
        // characters on each side.
        edge.replace((width - title.size()) / 2, title.size(), title);
    }
    return FRAME_TOP_LEFT + edge + FRAME_TOP_RIGHT;
}

void print_at(std::int16_t row, std::int16_t column, std::string_view text)
{
    door_locate(row, column);
    print_direct(text);
}

void draw_frame(const WindowFrame& frame)
{
    const auto width = static_cast<std::size_t>(inside_width(frame));
    apply_colour_pair_direct({frame.foreground, frame.background});
    print_at(frame.top, frame.left, top_edge(frame));
    // The blanks between the sides wipe the page beneath in the window's colours.
    const std::string side = FRAME_VERTICAL + std::string(width, ' ') + FRAME_VERTICAL;
    for (std::int16_t row = frame.top + 1; row < frame.bottom; ++row)
        print_at(row, frame.left, side);
    print_at(frame.bottom, frame.left,
             FRAME_BOTTOM_LEFT + std::string(width, FRAME_HORIZONTAL) + FRAME_BOTTOM_RIGHT);
    door_locate(frame.top + 1, frame.left + 1);
}

// The first n visible characters of text, its colour codes kept.
std::string visible_prefix(std::string_view text, std::size_t n)
{
    std::string cut;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size() && shown < n; ++i) {
        cut.push_back(text[i]);
        // A code and the character after it are copied as a pair and not counted, so the cut never
        // splits them: with n = 3, a code, "2" and "Help" become the code, "2" and "Hel".
        if (text[i] == COLOUR_CODE && i + 1 < text.size())
            cut.push_back(text[++i]);
        else if (text[i] != COLOUR_CODE)
            ++shown;
    }
    return cut;
}

} // namespace

DoorWindow window_open(const WindowFrame& frame)
{
    // Checked before anything is saved or drawn, and for callers without ANSI as well.
    check_frame(frame);
    const LocalScreen& screen = local_screen();
    // Must be filled before draw_frame, which would leave the window's own cells in the model to
    // be saved.
    DoorWindow window{frame,
                      cells_of(rect_of(frame)),
                      static_cast<std::int16_t>(screen.cursor_row),
                      static_cast<std::int16_t>(screen.cursor_column),
                      static_cast<std::int16_t>(screen.foreground),
                      static_cast<std::int16_t>(screen.background)};
    if (!ansi_caller()) {
        door_newline();
        door_print(strip_colour_codes(frame.title));
        door_newline();
        return window;
    }
    draw_frame(frame);
    return window;
}

void window_print(const DoorWindow& window, std::int16_t line, std::string_view text)
{
    const WindowFrame& frame = window.frame;
    // Without a frame there are no rows to keep to, so line is not checked and text is not cut.
    if (!ansi_caller()) {
        door_print(text);
        door_newline();
        return;
    }
    if (line < 1 || frame.top + line >= frame.bottom)
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    apply_colour_pair_direct({frame.foreground, frame.background});
    door_locate(static_cast<std::int16_t>(frame.top + line), frame.left + 1);
    // Only the text's own cells are written; whatever stands to the right of a shorter text stays.
    door_print(visible_prefix(text, static_cast<std::size_t>(inside_width(frame))));
    // Codes within the text may have changed the colour, so the window's own is set again for what
    // is printed next.
    apply_colour_pair_direct({frame.foreground, frame.background});
}

void window_close(const DoorWindow& window)
{
    if (!ansi_caller()) {
        door_newline();
        return;
    }
    const ScreenRect rect = rect_of(window.frame);
    // A copy of the whole screen as it is now, so cells outside the window keep what was drawn
    // there while it was open.
    LocalScreen restored = local_screen();
    std::size_t at = 0;
    for (int row = rect.top; row <= rect.bottom; ++row) {
        for (int column = rect.left; column <= rect.right; ++column, at += 2) {
            // Cells lie row by row from zero while rows and columns count from 1: row 2, column 5
            // is cell 84 on 80 columns.
            ScreenCell& cell =
                restored.cells[static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + column - 1)];
            cell = {static_cast<std::uint8_t>(window.covered[at]),
                    static_cast<std::uint8_t>(window.covered[at + 1])};
        }
    }
    restored.cursor_row = window.cursor_row;
    restored.cursor_column = window.cursor_column;
    restored.foreground = window.foreground;
    restored.background = window.background;
    // The model is restored first because the caller's repaint is built from its cells; the cursor
    // and colour go last, after the repaint has moved and changed them.
    screen_restore(restored);
    send_to_caller(caller_repaint(rect) + caller_cursor_and_colour());
}

} // namespace kestrel
