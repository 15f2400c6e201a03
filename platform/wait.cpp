#include "platform/wait.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

#include <array>
#include <csignal>

#include <poll.h>

namespace {

int line_fd = -1;
bool line_hung_up = false;
// A keyboard descriptor other than the console's that hung up.
int dropped_keyboard_fd = -1;

constexpr short HANG_UP_EVENTS = POLLHUP | POLLERR | POLLNVAL;

// The signals that end or wake the door are held between looking at their
// flags and entering the poll, so one arriving in between still wakes it.
class HeldSignals {
public:
    HeldSignals()
    {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGHUP);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGINT);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    const sigset_t* previous() const { return &previous_; }

private:
    sigset_t previous_;
};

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

// Polls the keyboard (and the line when asked) for up to max_ms with the
// signals of unblocked_mask let through, dropping whatever hung up.
void poll_descriptors(bool with_line, int max_ms, const sigset_t* unblocked_mask)
{
    std::array<pollfd, 2> fds{};
    nfds_t count = 0;
    int keyboard_fd = keyboard_fd_to_poll();
    if (keyboard_fd >= 0)
        fds[count++] = {keyboard_fd, POLLIN, 0};
    if (with_line && line_fd >= 0 && !line_hung_up)
        fds[count++] = {line_fd, POLLIN, 0};

    timespec timeout = {max_ms / 1000, (max_ms % 1000) * 1000000L};
    if (ppoll(fds.data(), count, &timeout, unblocked_mask) <= 0)
        return;
    for (nfds_t i = 0; i < count; ++i) {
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
    HeldSignals held;
    // A pending signal is acted on by the caller's next test; the descriptors
    // are only looked at, not waited on.
    bool look_only = take_hangup_signal() || end_requested();
    poll_descriptors(with_line, look_only ? 0 : max_ms, held.previous());
}

}  // namespace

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
        poll_descriptors(true, 0, nullptr);
}

bool wait_line_hung_up()
{
    return line_hung_up;
}
