#include "platform/wait.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

#include <array>

#include <poll.h>

namespace {

int line_fd = -1;
bool line_hung_up = false;
// A keyboard descriptor other than the console's that hung up.
int dropped_keyboard_fd = -1;

constexpr short HANG_UP_EVENTS = POLLHUP | POLLERR | POLLNVAL;

int keyboard_fd_to_poll()
{
    int fd = keyboard_input_fd();
    return fd == dropped_keyboard_fd ? -1 : fd;
}

void drop_keyboard(int fd)
{
    if (fd == console_input_fd())
        console_drop();
    else
        dropped_keyboard_fd = fd;
}

// Polls the keyboard (and the line when asked) for up to max_ms, waking for
// a signal too, and drops whatever hung up.
void poll_descriptors(bool with_line, int max_ms)
{
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    fds[count++] = {signals_wake_fd(), POLLIN, 0};
    int keyboard_fd = keyboard_fd_to_poll();
    if (keyboard_fd >= 0)
        fds[count++] = {keyboard_fd, POLLIN, 0};
    if (with_line && line_fd >= 0 && !line_hung_up)
        fds[count++] = {line_fd, POLLIN, 0};

    if (poll(fds.data(), count, max_ms) <= 0)
        return;
    if (fds[0].revents != 0)
        signals_clear_wake();
    for (nfds_t i = 1; i < count; ++i) {
        if ((fds[i].revents & HANG_UP_EVENTS) == 0)
            continue;
        if (fds[i].fd == line_fd)
            line_hung_up = true;
        else
            drop_keyboard(fds[i].fd);
    }
}

void wait_on(bool with_line, int max_ms)
{
    console_flush();
    // A pending signal is acted on by the caller's next test; the
    // descriptors are only looked at, not waited on.
    bool look_only = take_hangup_signal() || end_requested();
    poll_descriptors(with_line, look_only ? 0 : max_ms);
}

} // namespace

void wait_set_line_fd(int fd)
{
    line_fd = fd;
    line_hung_up = false;
}

void wait_for_input(int max_ms)
{
    wait_on(true, max_ms);
}

void wait_for_keyboard(int max_ms)
{
    wait_on(false, max_ms);
}

void wait_look_after_hangup_signal()
{
    if (take_hangup_signal())
        poll_descriptors(true, 0);
}

bool wait_line_hung_up()
{
    return line_hung_up;
}
