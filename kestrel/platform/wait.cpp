#include "kestrel/platform/internal/wait.h"

#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/platform/internal/rounding.h"
#include "kestrel/platform/internal/signals.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <poll.h>

namespace kestrel {

namespace {

WaitState waiting;

// How often a line with modem lines is looked at while the door waits.
constexpr double LINE_TIMER_SECONDS = 0.1;
// A deadline further off is slept towards a day at a time.
constexpr double LONGEST_PASS_SECONDS = 86400.0;
constexpr double ROUNDING_MS = 1e-6;
constexpr short HANG_UP_EVENTS = POLLHUP | POLLERR | POLLNVAL;

int keyboard_fd_to_poll()
{
    int fd = keyboard_input_fd();
    return fd == waiting.dropped_keyboard_fd ? -1 : fd;
}

// A descriptor that is no longer the keyboard (its console was dropped as its
// output hung up) is left alone.
void drop_keyboard(int fd)
{
    if (fd == console_input_fd())
        console_drop();
    else if (fd == keyboard_input_fd())
        waiting.dropped_keyboard_fd = fd;
}

// What a wait asks of the caller's line: its bytes, or only its hang-up (a
// pause that reads nothing from the caller must not outlast the caller);
// a sleep asks the keyboard for its hang-up alone too.
enum class LineWatch { input, hang_up, sleep };

// A sysop terminal that stopped reading is written again as soon as it
// takes output; one that hung up is dropped.
void look_at_console_output(const pollfd& console_output)
{
    if ((console_output.revents & HANG_UP_EVENTS) != 0)
        console_drop();
    else if ((console_output.revents & POLLOUT) != 0)
        console_flush();
}

// What a poll found of the keyboard.
struct KeyboardFound {
    bool hung_up = false;
    bool input = false;
};

// A poll that found no keyboard input looked at the keyboard until it
// returned; one that blocked first found the input as it came, so it too.
constexpr double BLOCKED_SECONDS = 0.001;

// Polls the keyboard and the line for up to max_ms, waking for a signal too,
// and drops whatever hung up; output_fd, unless -1, wakes it once it takes
// output.
KeyboardFound poll_descriptors(LineWatch watch, int max_ms, int output_fd = -1)
{
    std::array<pollfd, 5> fds{};
    nfds_t count = 0;
    fds[count++] = {signals_wake_fd(), POLLIN, 0};
    const int console_output_fd = console_pending_output_fd();
    if (console_output_fd >= 0)
        fds[count++] = {console_output_fd, POLLOUT, 0};
    if (output_fd >= 0)
        fds[count++] = {output_fd, POLLOUT, 0};
    const nfds_t first_input = count;
    int keyboard_fd = keyboard_fd_to_poll();
    if (keyboard_fd >= 0)
        fds[count++] = {keyboard_fd, watch == LineWatch::sleep ? short{0} : short{POLLIN}, 0};
    if (waiting.line_fd >= 0 && !waiting.line_hung_up) {
        // A socket whose peer closed tells by POLLRDHUP alone, without a
        // byte being read; a terminal tells by POLLHUP.
        const short events = watch == LineWatch::input ? POLLIN : POLLRDHUP;
        fds[count++] = {waiting.line_fd, events, 0};
    }

    const double began = clock_monotonic();
    const bool woken = poll(fds.data(), count, max_ms) > 0;
    KeyboardFound keyboard;
    keyboard.input = woken && keyboard_fd >= 0 && (fds[first_input].revents & POLLIN) != 0;
    const double now = clock_monotonic();
    if (keyboard_fd >= 0 && watch != LineWatch::sleep &&
        (!keyboard.input || now - began >= BLOCKED_SECONDS))
        keyboard_note_quiet(now);
    if (!woken)
        return keyboard;
    if (fds[0].revents != 0)
        signals_clear_wake();
    if (console_output_fd >= 0)
        look_at_console_output(fds[1]);
    for (nfds_t i = first_input; i < count; ++i) {
        if ((fds[i].revents & (HANG_UP_EVENTS | POLLRDHUP)) == 0)
            continue;
        if (fds[i].fd == waiting.line_fd) {
            waiting.line_hung_up = true;
        } else {
            drop_keyboard(fds[i].fd);
            keyboard.hung_up = true;
        }
    }
    return keyboard;
}

// Takes a pending SIGHUP and decides whose it was; true when one was taken.
bool look_after_hangup_signal()
{
    if (!signals_take_hangup())
        return false;
    const bool keyboard_hung_up = poll_descriptors(LineWatch::input, 0).hung_up;
    const bool console_hung_up = console_take_hangup();
    if (!keyboard_hung_up && !console_hung_up)
        waiting.hangup_signal_was_callers = true;
    return true;
}

void wait_on(LineWatch watch, int max_ms)
{
    console_flush();
    if (waiting.line_begin != nullptr)
        waiting.line_begin();
    // A signal that came since the caller's last test is acted on by its
    // next test; the descriptors are only looked at, not waited on.
    const bool look_only = look_after_hangup_signal() || signals_end_requested();
    poll_descriptors(watch, look_only ? 0 : max_ms);
}

} // namespace

void wait_set_line_fd(int fd)
{
    waiting.line_fd = fd;
    waiting.line_hung_up = false;
    waiting.line_on_timer = false;
}

void wait_set_line_on_timer(bool on_timer)
{
    waiting.line_on_timer = on_timer;
}

int wait_pass_ms(double deadline)
{
    const double now = clock_monotonic();
    deadline = std::min(deadline, keyboard_next_look());
    if (waiting.line_fd >= 0 && waiting.line_on_timer && !waiting.line_hung_up)
        deadline = std::min(deadline, now + LINE_TIMER_SECONDS);
    if (std::isinf(deadline))
        return IDLE_UNTIL_WOKEN;
    // Rounded up, so the pass after it finds the deadline passed (at least
    // a millisecond while it lies ahead); the rounding error of the
    // subtraction is not a millisecond more.
    const double seconds = std::min(deadline - now, LONGEST_PASS_SECONDS);
    if (seconds <= 0)
        return 0;
    return std::max(1, static_cast<int>(round_up(seconds * 1000.0 - ROUNDING_MS)));
}

void wait_set_line_begin(void (*begin)())
{
    waiting.line_begin = begin;
}

void wait_for_input(int max_ms)
{
    wait_on(LineWatch::input, max_ms);
}

void wait_idle(int max_ms)
{
    if (const ClockIdle own_idle = clock_own_idle())
        own_idle(max_ms);
    else
        wait_for_input(max_ms);
}

void wait_for_keyboard(int max_ms)
{
    wait_on(LineWatch::hang_up, max_ms);
}

void wait_sleep(int ms)
{
    if (const ClockIdle own_idle = clock_own_idle()) {
        own_idle(ms);
        return;
    }
    const double end = clock_monotonic() + ms / 1000.0;
    for (;;) {
        const auto left_ms = static_cast<long>(round_half_away((end - clock_monotonic()) * 1000.0));
        // A door that is to end looks at once instead of sleeping on.
        if (left_ms <= 0 || signals_end_requested())
            return;
        wait_on(LineWatch::sleep, static_cast<int>(left_ms));
    }
}

void wait_set_stalled_keys(bool (*take)())
{
    waiting.stalled_keys = take;
}

bool wait_for_output(int fd, int max_ms)
{
    console_flush();
    // A lone ESC becomes a key once its 50 ms are over.
    const double next_read = keyboard_next_read();
    if (!std::isinf(next_read)) {
        const int due_ms = static_cast<int>(
            std::ceil(std::max(next_read - clock_monotonic(), 0.0) * 1000.0 - ROUNDING_MS));
        max_ms = max_ms == IDLE_UNTIL_WOKEN ? due_ms : std::min(max_ms, due_ms);
    }
    const bool keys =
        poll_descriptors(LineWatch::hang_up, max_ms, fd).input || clock_monotonic() >= next_read;
    return !(keys && waiting.stalled_keys != nullptr && waiting.stalled_keys());
}

bool wait_line_hung_up()
{
    look_after_hangup_signal();
    return waiting.line_hung_up || waiting.hangup_signal_was_callers;
}

void wait_reset()
{
    waiting = WaitState{};
}

const WaitState& wait_state()
{
    return waiting;
}

} // namespace kestrel
