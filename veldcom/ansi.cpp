#include "kestrel/veldcom/ansi.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/screen.h"
#include "kestrel/veldcom/numbers.h"
#include "kestrel/veldcom/output.h"
#include "kestrel/veldcom/port.h"

#include <algorithm>

namespace kestrel {

// Indexed by PC colour; the ANSI order differs.
const std::array<const char*, 8> ANSI_FOREGROUND_PARAMS = {"30;", "34;", "32;", "36;",
                                                           "31;", "35;", "33;", "37;"};
const std::array<const char*, 8> ANSI_BACKGROUND_PARAMS = {"40", "44", "42", "46",
                                                           "41", "45", "43", "47"};

namespace {

constexpr int BLINK_OFFSET = 16;
constexpr int BRIGHT_OFFSET = 8;
constexpr int STATUS_ROW = 25;
constexpr int LAST_WINDOW_ROW = 24;

bool in_pc_range(std::int16_t foreground, std::int16_t background)
{
    return foreground >= 0 && foreground <= 31 && background >= 0 && background <= 7;
}

// Pairs whose sequence is not built from the colour tables.
const char* special_params(std::int16_t foreground, std::int16_t background)
{
    if (foreground == 7 && background == 0)
        return "0";
    if (foreground == 0 && background == 0)
        return "0;8";
    if (foreground == 0 && background == 7)
        return "0;7";
    return nullptr;
}

} // namespace

std::string ansi_colour_sequence(std::int16_t foreground, std::int16_t background)
{
    if (!door.ansi_enabled || !in_pc_range(foreground, background))
        return "";
    std::string params;
    if (const char* special = special_params(foreground, background)) {
        params = special;
    } else {
        int base = foreground;
        const bool blink = base >= BLINK_OFFSET;
        if (blink)
            base -= BLINK_OFFSET;
        const bool bright = base >= BRIGHT_OFFSET;
        if (bright)
            base -= BRIGHT_OFFSET;
        // Every sequence starts from a reset, so the caller's terminal never
        // depends on an earlier rendition.
        params = "0;";
        if (bright)
            params += "1;";
        if (blink)
            params += "5;";
        params += ANSI_FOREGROUND_PARAMS[static_cast<std::size_t>(base)];
        params += ANSI_BACKGROUND_PARAMS[static_cast<std::size_t>(background)];
    }
    return "\x1b[" + params + "m";
}

void door_locate(std::int16_t row, std::int16_t column)
{
    const std::string sequence = "\x1b[" + int_text(row) + ";" + int_text(column) + "H";
    // Sent whatever ansi_enabled says: callers locate only for ANSI callers.
    remote_send(sequence);
    if (door.direct_local_output)
        place_local_cursor(row, column);
    else
        local_echo(sequence);
}

void door_cls()
{
    if (!carrier_check(door.trap_events))
        return;
    const char* clear = door.ansi_enabled ? "\x1b[2J" : "\x0c";
    if (!door.direct_local_output) {
        print_console(clear);
        return;
    }
    if (!door.local_mode)
        remote_send(clear);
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
    if (door.status_line_on && row == STATUS_ROW) {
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
