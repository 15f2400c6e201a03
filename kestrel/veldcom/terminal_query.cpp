#include "kestrel/veldcom/terminal_query.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/serial/internal/cursor_report.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/serial/internal/serial_keys.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/internal/keys.h"
#include "kestrel/veldcom/internal/output.h"
#include "kestrel/veldcom/internal/output_route.h"
#include "kestrel/veldcom/numbers.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

namespace {

constexpr int DEFAULT_CALLER_ROWS = 24;
// Fewer rows than this in a drop file is no screen length (0: not given).
constexpr int FEWEST_ROWS = 5;
// A character of two bytes in UTF-8 (é), one glyph on a UTF-8 terminal and
// two on a code page 437 one.
constexpr std::string_view UTF8_PROBE = "\xc3\xa9";
// Far past any screen's corner: the cursor stops at the bottom right.
constexpr std::string_view TO_THE_CORNER = "\x1b[999;999H";

// Reads the caller's keys until answered() or the time for an answer is
// up; keys the caller typed meanwhile are given back to be read as keys.
bool wait_for_answer(const std::function<bool()>& answered)
{
    const double deadline = clock_monotonic() + TERMINAL_ANSWER_MS / 1000.0;
    std::vector<std::string> typed;
    bool answered_in_time = false;
    for (;;) {
        if (!carrier_check(door.trap_events))
            break;
        std::string key = serial_read_key();
        if (!key.empty()) {
            typed.push_back(std::move(key));
            continue;
        }
        if (answered()) {
            answered_in_time = true;
            break;
        }
        if (clock_monotonic() >= deadline)
            break;
        idle_until(deadline);
    }
    serial_give_back_keys(typed);
    return answered_in_time;
}

// Sends before and a cursor position request, and waits for the answer. One
// that comes too late is dropped when it comes.
std::optional<CursorReport> cursor_position_after(std::string_view before)
{
    serial_expect_cursor_report();
    send_to_caller(std::string(before) + std::string(CURSOR_POSITION_REQUEST));
    std::optional<CursorReport> report;
    wait_for_answer([&] { return (report = serial_take_cursor_report()).has_value(); });
    return report;
}

void move_caller_cursor(const CursorReport& to)
{
    send_to_caller("\x1b[" + long_text(to.row) + ";" + long_text(to.column) + "H");
}

// The probe at the cursor, then blanks over it: one column further means
// UTF-8.
bool shows_utf8(const CursorReport& start)
{
    const std::optional<CursorReport> after = cursor_position_after(UTF8_PROBE);
    move_caller_cursor(start);
    send_to_caller("  ");
    move_caller_cursor(start);
    return after && after->row == start.row && after->column == start.column + 1;
}

bool size_from_telnet()
{
    if (!serial_ask_window_size())
        return false;
    WindowSize size;
    if (!wait_for_answer([&] { return (size = serial_window_size()).columns > 0; }))
        return false;
    door.terminal.rows = size.rows;
    door.terminal.columns = size.columns;
    return true;
}

void size_from_the_corner(const CursorReport& start)
{
    const std::optional<CursorReport> corner = cursor_position_after(TO_THE_CORNER);
    move_caller_cursor(start);
    if (!corner)
        return;
    door.terminal.rows = corner->row;
    door.terminal.columns = corner->column;
}

} // namespace

void ask_caller_terminal()
{
    door.terminal = TerminalAnswers{};
    door.terminal.asked = FLAG_ON;
    if (output_route().caller != CallerSide::line)
        return;
    const bool sized = size_from_telnet();
    const std::optional<CursorReport> start = cursor_position_after("");
    if (!start)
        return;
    door.terminal.ansi = FLAG_ON;
    door.ansi_enabled = FLAG_ON;
    if (!serial_charset_named() && shows_utf8(*start)) {
        door.terminal.utf8 = FLAG_ON;
        serial_use_utf8();
    }
    if (!sized)
        size_from_the_corner(*start);
}

int caller_screen_rows()
{
    if (door.terminal.rows >= FEWEST_ROWS)
        return door.terminal.rows;
    if (door.screen_lines >= FEWEST_ROWS)
        return door.screen_lines;
    return DEFAULT_CALLER_ROWS;
}

} // namespace kestrel
