// The caller's time limit and the sysop's status line on row 25.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrel {

constexpr int ERR_TIME_EXPIRED = 254;

void start_time_limit(std::int32_t seconds);
void check_time_limit();
void draw_status_line();
void clear_status_line();
void print_and_refresh(std::string_view text, std::int16_t beep, std::int16_t newline);

// The idle limit's ending: numbered error 254 with trap_events on (a trap
// that returns lets the door go on), otherwise the time's ending in its own
// words, "Idle Has EXPIRED".
void expire_idle_caller();

// Every wait of the library from now on keeps the idle limit (counted from
// now) and, when time_limit, the caller's time limit, each with its ending
// here, and redraws the status line for what the waits show on its right end
// (the idle warning's seconds, a sysop key's note).
void keep_limits_in_waits(bool time_limit);

} // namespace kestrel
