#include "kestrel/veldcom/ansi.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/internal/ansi.h"
#include "kestrel/veldcom/internal/numbers.h"
#include "kestrel/veldcom/internal/output.h"
#include "kestrel/veldcom/numbers.h"
#include "kestrel/veldcom/output.h"

#include <algorithm>

namespace kestrel {

std::string ansi_cursor_position(int row, int column)
{
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string ansi_scroll_region(int top, int bottom)
{
    if (top == 0)
        return "\x1b[r";
    return "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
}

void door_locate(std::int16_t row, std::int16_t column)
{
    // ESC [ row ; column H, the numbers as int_text writes them, built in
    // place.
    char sequence[2 + 2 * LONG_TEXT_ROOM + 2] = {'\x1b', '['};
    char* end = put_long_text(sequence + 2, row);
    *end++ = ';';
    end = put_long_text(end, column);
    *end++ = 'H';
    // Sent whatever ansi_enabled says: callers locate only for ANSI callers.
    write_caller_then_local(std::string_view(sequence, static_cast<std::size_t>(end - sequence)),
                            [row, column] { place_local_cursor(row, column); });
}

void door_cls()
{
    if (!carrier_check(door.trap_events))
        return;
    // Today's terminals leave the cursor where it was on ESC [2J; the PC's
    // driver homed it, as the local clear does.
    write_caller_then_local(door.ansi_enabled ? CLEAR_AND_HOME : "\x0c", clear_local_screen);
}

void clear_local_screen()
{
    if (door.status_line_on)
        screen_clear_window();
    else
        screen_clear();
}

void place_local_cursor(std::int16_t row, std::int16_t column)
{
    // A row below the screen is its last row, so the status line's rule
    // holds for it too and row 25 is never written over.
    row = std::clamp<std::int16_t>(row, 1, static_cast<std::int16_t>(SCREEN_ROWS));
    if (door.status_line_on && row == STATUS_LINE_ROW) {
        // Row 25 is the status line: scroll the print window instead and
        // show on its last row what the caller sees on row 25.
        screen_move_cursor(LAST_WINDOW_ROW, SCREEN_COLUMNS);
        screen_newline();
        screen_move_cursor(LAST_WINDOW_ROW, column);
        return;
    }
    screen_move_cursor(row, column);
}

} // namespace kestrel
