// What the door's waits block on: the sysop's keyboard, the caller's line and
// the signals that end or wake the door.
#pragma once

namespace kestrel {

// The caller's line registers its descriptor here while the port is open, -1
// when closed. A descriptor that has hung up is dropped from the poll set.
void wait_set_line_fd(int fd);

// What the caller's line does as every wait begins (the driver hands its
// buffered output to the system, so nothing is held back while the door
// sleeps); nullptr for nothing.
void wait_set_line_begin(void (*begin)());

// A line with modem lines, whose carrier detect no descriptor reports, is
// looked at on a timer: the waits wake ten times a second for it.
void wait_set_line_on_timer(bool on_timer);

// How long a pass of a wait that found nothing may block, in ms, for
// wait_idle: until deadline (monotonic seconds; infinity for none) or
// sooner, when the keyboard or the line's timer must be looked at.
// IDLE_UNTIL_WOKEN when nothing is due: only input, a hang-up, a signal or
// the console taking its repaint wakes the wait then.
int wait_pass_ms(double deadline);

// Blocks up to max_ms (IDLE_UNTIL_WOKEN: no limit) until the keyboard or the line may have input or
// a signal arrived.
void wait_for_input(int max_ms);

// Lets up to max_ms pass (IDLE_UNTIL_WOKEN: no limit): on the system clocks
// as wait_for_input does, returning early when input may be waiting or a
// signal came; an installed clock lets its own time pass.
void wait_idle(int max_ms);

// The same on the keyboard alone, for pauses that read nothing from the
// caller (bytes waiting on the line must not cut them short); a hang-up of
// the line still ends it, so a pause does not outlast the caller.
void wait_for_keyboard(int max_ms);

// What becomes of the sysop's keys while the door waits for the caller's
// line to take output (nullptr: they wait for the door): set by the layer
// that acts on them. True asks the wait to give up.
void wait_set_stalled_keys(bool (*take)());

// Blocks up to max_ms until fd takes output, the sysop's keyboard has a key
// (taken as wait_set_stalled_keys says) or a signal came; false when the
// keys asked to give up the output.
bool wait_for_output(int fd, int max_ms);

// Sleeps ms on the monotonic clock (an installed clock lets its own time
// pass) whatever waits to be read on the keyboard or the line, so bytes
// nobody reads cannot make it spin; a request to end cuts it short.
void wait_sleep(int ms);

// The caller is gone: the line reported a hang-up to a poll, or a SIGHUP
// came that was not the console's. A SIGHUP is the console's when the
// console is found hung up as the signal is looked at, or was dropped for a
// hang-up while it was the door's controlling terminal (whose hang-up is
// what sends the signal); any other is the caller's line hanging up or the
// board hanging up on the caller. A pending SIGHUP is looked at here.
bool wait_line_hung_up();

// All the wait keeps: the caller's line as registered, and what hung up.
struct WaitState {
    int line_fd = -1;
    void (*line_begin)() = nullptr;
    bool line_hung_up = false;
    bool line_on_timer = false;
    // A SIGHUP that was not the console's: the caller is gone, whatever the
    // line itself shows.
    bool hangup_signal_was_callers = false;
    // A keyboard descriptor other than the console's that hung up.
    int dropped_keyboard_fd = -1;
    bool (*stalled_keys)() = nullptr;
    bool operator==(const WaitState&) const = default;
};

// No line, nothing dropped, no hang-up found: a keyboard descriptor that
// hung up before is polled again (its number may be reused).
void wait_reset();
// To read, for the reset's test.
const WaitState& wait_state();

} // namespace kestrel
