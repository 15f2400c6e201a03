// The PC's clock and calendar, and the passing of time while the door waits.
//
// Tests install a driver of their own to control time; the real one reads
// the system clocks and waits in poll.
#pragma once

#include <string>

namespace kestrel {

struct ClockDriver {
    double (*time_of_day)();    // local time, seconds since midnight with fraction
    double (*monotonic)();      // seconds from an arbitrary start, never stepping back
    std::string (*date_text)(); // mm-dd-yyyy
    std::string (*time_text)(); // hh:mm:ss, 24-hour clock
    // Lets up to max_ms milliseconds pass (IDLE_UNTIL_WOKEN: no limit) on
    // this clock (wait_idle); nullptr for the system clocks, whose time
    // passes in the wait for input.
    void (*idle)(int max_ms);
};

void clock_install(const ClockDriver* driver); // nullptr: the system clocks

// All the clock keeps: which clock, and the start of the day-continuous one.
struct ClockState {
    const ClockDriver* driver = nullptr; // nullptr: the system clocks
    bool start_marked = false;
    double day_at_start = 0.0;
    double monotonic_at_start = 0.0;
    bool operator==(const ClockState&) const = default;
};

// The system clocks, the start not yet marked.
void clock_reset();
// To read, for the reset's test.
const ClockState& clock_state();

double clock_time_of_day();
double clock_monotonic();

// The date and the time of one instant, so a line written at midnight never
// pairs the old day's date with the new day's time.
struct ClockStamp {
    std::string date;
    std::string time;
};
ClockStamp clock_stamp();

// The clock of the caller's time limit: the time of day at program start
// plus the monotonic time since, so it keeps counting past midnight.
double clock_day_continuous();

// Starts the day-continuous clock; called once at program start (tests call
// it again after installing their clock).
void clock_mark_start();

// What lets time pass on the installed clock; nullptr for the system clocks.
using ClockIdle = void (*)(int max_ms);
ClockIdle clock_own_idle();

// The monotonic reading at which a wait of whole seconds ends. The wait keeps
// the PC's rule of starting at the time of day rounded to a whole second, but
// is measured on the monotonic clock, so midnight and clock steps do not
// stretch or cut it.
double clock_deadline_after(int seconds);

// An idle with no time limit: only input, a hang-up or a signal ends it.
constexpr int IDLE_UNTIL_WOKEN = -1;

// How long a pass of a wait blocks at most when the keyboard has no
// descriptor to wake it (a keyboard a test installs), in ms.
constexpr int WAIT_PASS_MS = 10;

} // namespace kestrel
