/*
 * Supplies the time of day, monotonic time and date and time texts, from the system clock or from
 * an installed driver. Readings go through driver(), so a replacement takes over all of them
 * together. The start mark kept in clocks ties a time of day to a monotonic reading, which lets
 * the day's seconds run on past midnight.
 */
#include "kestrel/platform/internal/clock.h"

#include "kestrel/platform/internal/rounding.h"

#include <ctime>

namespace kestrel {

namespace {

struct LocalInstant {
    std::tm calendar;
    long nanoseconds;
};

LocalInstant local_now()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    LocalInstant instant{};
    localtime_r(&now.tv_sec, &instant.calendar);
    instant.nanoseconds = now.tv_nsec;
    return instant;
}

std::string formatted(const std::tm& calendar, const char* format)
{
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, format, &calendar));
}

std::string date_of(const std::tm& calendar)
{
    return formatted(calendar, "%m-%d-%Y");
}

std::string time_of(const std::tm& calendar)
{
    return formatted(calendar, "%H:%M:%S");
}

double system_time_of_day()
{
    const LocalInstant now = local_now();
    return now.calendar.tm_hour * 3600.0 + now.calendar.tm_min * 60.0 + now.calendar.tm_sec +
           now.nanoseconds / 1e9;
}

double system_monotonic()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

const ClockDriver system_clock = {
    system_time_of_day,
    system_monotonic,
    [] { return date_of(local_now().calendar); },
    [] { return time_of(local_now().calendar); },
    nullptr,
};

ClockState clocks;

const ClockDriver& driver()
{
    return clocks.driver != nullptr ? *clocks.driver : system_clock;
}

} // namespace

void clock_install(const ClockDriver* installed)
{
    // Only the pointer is kept, so the driver must outlive its use; null brings the system clock
    // back. The start mark is left as it was.
    clocks.driver = installed;
}

void clock_reset()
{
    clocks = ClockState{};
}

const ClockState& clock_state()
{
    return clocks;
}

double clock_time_of_day()
{
    return driver().time_of_day();
}

double clock_monotonic()
{
    return driver().monotonic();
}

ClockStamp clock_stamp()
{
    // One reading serves both texts; two could straddle midnight and pair the old date with
    // 00:00:00.
    if (clocks.driver == nullptr) {
        const LocalInstant now = local_now();
        return {date_of(now.calendar), time_of(now.calendar)};
    }
    return {driver().date_text(), driver().time_text()};
}

void clock_mark_start()
{
    clocks.day_at_start = driver().time_of_day();
    clocks.monotonic_at_start = driver().monotonic();
    clocks.start_marked = true;
}

double clock_day_continuous()
{
    // Without a mark, the first call sets one. Marked at 86390, the result 20 seconds later is
    // 86410, not 10.
    if (!clocks.start_marked)
        clock_mark_start();
    return clocks.day_at_start + (driver().monotonic() - clocks.monotonic_at_start);
}

ClockIdle clock_own_idle()
{
    return driver().idle;
}

double clock_deadline_after(int seconds)
{
    // Counts from the nearest whole second of the day: at 100.4 with 5 seconds, 100 + 5 - 100.4
    // puts the deadline 4.6 seconds ahead.
    const double time_of_day = driver().time_of_day();
    return driver().monotonic() + (round_half_even(time_of_day) + seconds - time_of_day);
}

} // namespace kestrel
