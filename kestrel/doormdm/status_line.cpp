#include "kestrel/doormdm/internal/status_line.h"
#include "kestrel/doormdm/status_line.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/ansi.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/door_end.h"
#include "kestrel/veldcom/internal/ansi.h"
#include "kestrel/veldcom/internal/output.h"
#include "kestrel/veldcom/internal/wait_rules.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/numbers.h"
#include "kestrel/veldcom/output.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace kestrel {

namespace {

constexpr const char* PIECE_SEPARATOR = " \xB3 ";
constexpr const char* EXPIRED_TEXT = "\x03"
                                     "6Time Has EXPIRED\x03"
                                     "0";
constexpr const char* IDLE_EXPIRED_TEXT = "\x03"
                                          "6Idle Has EXPIRED\x03"
                                          "0";
constexpr const char* IDLE_WARNING = "IDLE ";

// The caller's time is counted on the day-continuous clock, so a limit that
// ends after midnight still runs out and the seconds left stay right.
double limit_clock()
{
    return clock_day_continuous();
}

// The whole minutes left, cut toward zero, in the 16-bit field the line
// always showed; a caller with more than 22 days left sees its limit.
std::int16_t minutes_left()
{
    const std::int32_t minutes = door.seconds_left / 60;
    return static_cast<std::int16_t>(
        std::clamp<std::int32_t>(minutes, std::numeric_limits<std::int16_t>::min(),
                                 std::numeric_limits<std::int16_t>::max()));
}

std::string status_left_part()
{
    std::string left = door.user_name.trimmed() + PIECE_SEPARATOR;
    if (door.caller_baud != 0)
        left += long_text(door.caller_baud) + " Baud";
    else
        left += "(LOCAL)";
    left += PIECE_SEPARATOR;
    left += int_text(minutes_left()) + " Min." + PIECE_SEPARATOR;
    return left;
}

// The title, or in its place what the waits show: a sysop key's note, the
// idle warning's seconds.
std::string status_right_end()
{
    std::string note = status_note();
    if (!note.empty())
        return note;
    if (const std::optional<int> seconds = idle_warning_seconds())
        return IDLE_WARNING + std::to_string(*seconds);
    return door.door_title;
}

void end_call_with(const char* expired_text)
{
    // The ending's own pause keeps no limit: it is the limit's ending.
    door.wait_rules.held = FLAG_ON;
    hand_down_output_limits();
    door_newlines(2);
    door_print(expired_text);
    door_newlines(2);
    pause_seconds(2);
    clear_status_line();
    door_shutdown();
}

void draw_status_line_on_model()
{
    const int row = screen_cursor_row();
    const int column = screen_cursor_column();
    const std::string left = status_left_part();
    // The title gives way, and stays shortened; the left part is never cut.
    if (left.size() + door.door_title.size() > SCREEN_COLUMNS)
        door.door_title.resize(SCREEN_COLUMNS - left.size());
    std::string right = status_right_end();
    right.resize(std::min(right.size(), SCREEN_COLUMNS - left.size()));
    std::string line(SCREEN_COLUMNS - right.size(), ' ');
    line += right;
    line.replace(0, left.size(), left);

    screen_set_window(1, STATUS_LINE_ROW);
    screen_set_colour(door.status_fg, door.status_bg);
    screen_put_cells(STATUS_LINE_ROW, 1, line);
    screen_set_window(1, LAST_WINDOW_ROW);
    screen_move_cursor(row, column);
    screen_set_colour(DEFAULT_COLOUR_PAIR.foreground, DEFAULT_COLOUR_PAIR.background);
}

void act_on_wait_event(WaitEvent event)
{
    switch (event) {
    case WaitEvent::time_expired:
        check_time_limit();
        return;
    case WaitEvent::idle_expired:
        expire_idle_caller();
        return;
    case WaitEvent::idle_warning:
        door_beep(); // the caller's bell and the sysop's
        screen_ring_bell();
        return;
    case WaitEvent::status_changed:
        draw_status_line();
        return;
    }
}

} // namespace

void start_time_limit(std::int32_t seconds)
{
    const double now = limit_clock();
    door.time_limit_end = round_to_int32(now + seconds);
    door.seconds_left = seconds;
}

void check_time_limit()
{
    if (limit_clock() >= door.time_limit_end) {
        if (door.trap_events)
            raise_numbered_error(ERR_TIME_EXPIRED);
        else
            end_call_with(EXPIRED_TEXT);
    }
    door.seconds_left = seconds_until_time_limit();
}

std::int32_t seconds_until_time_limit()
{
    return round_to_int32(door.time_limit_end - limit_clock());
}

void expire_idle_caller()
{
    if (door.trap_events)
        raise_numbered_error(ERR_TIME_EXPIRED);
    else
        end_call_with(IDLE_EXPIRED_TEXT);
}

void keep_limits_in_waits(bool time_limit)
{
    WaitRules& rules = door.wait_rules;
    rules.act = act_on_wait_event;
    rules.idle_limit = FLAG_ON;
    rules.time_limit = time_limit ? FLAG_ON : FLAG_OFF;
    rules.last_input = clock_monotonic();
    hand_down_output_limits();
}

void draw_status_line()
{
    // The status line is the screen model's: CONS: has none.
    if (door.status_line_on)
        on_screen_model(draw_status_line_on_model);
}

void clear_status_line()
{
    const int row = screen_cursor_row();
    const int column = screen_cursor_column();
    screen_set_window(1, STATUS_LINE_ROW);
    screen_set_colour(DEFAULT_COLOUR_PAIR.foreground, DEFAULT_COLOUR_PAIR.background);
    screen_put_cells(STATUS_LINE_ROW, 1, std::string(SCREEN_COLUMNS, ' '));
    screen_move_cursor(row, column);
}

void print_and_refresh(std::string_view text, std::int16_t beep, std::int16_t newline)
{
    door_print(text);
    if (newline)
        door_newline();
    if (beep)
        door_beep();
    check_time_limit();
    draw_status_line();
}

} // namespace kestrel
