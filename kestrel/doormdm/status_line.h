// The caller's time limit and the sysop's status line on row 25.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrel {

// Numbered error: the caller's time is used up (with trap_events on).
constexpr int ERR_TIME_EXPIRED = 254;

// The caller's time limit, seconds from now (door_run starts it from the
// drop file's time): time_limit_end and seconds_left.
void start_time_limit(std::int32_t seconds);
// Refreshes seconds_left; once the time is used up, "Time Has EXPIRED" and
// the door ends (with trap_events on, error 254 to the trap instead).
void check_time_limit();
// Redraws the sysop's row 25: the caller's name, rate or (LOCAL), minutes
// left and the door's title. The caller never sees it.
void draw_status_line();
// Blanks row 25 and gives it back to the print window.
void clear_status_line();
// door_print of text, a line end if newline, the bell if beep (each 0 off),
// then check_time_limit and draw_status_line.
void print_and_refresh(std::string_view text, std::int16_t beep, std::int16_t newline);

} // namespace kestrel
