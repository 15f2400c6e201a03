// The caller's time limit and the sysop's status line on row 25.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrel {

constexpr int ERR_TIME_EXPIRED = 254;

void start_time_limit(std::int32_t& seconds);
void check_time_limit();
void draw_status_line();
void clear_status_line();
void print_and_refresh(std::string_view text, std::int16_t beep, std::int16_t newline);

} // namespace kestrel
