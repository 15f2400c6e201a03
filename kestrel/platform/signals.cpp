#include "kestrel/platform/internal/signals.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace kestrel {

namespace {

SignalsState signalling;

void wake_the_wait()
{
    int saved_errno = errno;
    const int fd = signalling.wake_pipe[1];
    if (fd >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t ignored = write(fd, &byte, 1);
    }
    errno = saved_errno;
}

void note_end_signal(int)
{
    signalling.end_signalled = 1;
    wake_the_wait();
}

void note_hangup_signal(int)
{
    signalling.hangup_signalled = 1;
    wake_the_wait();
}

void open_wake_pipe()
{
    std::array<int, 2> fds{};
    if (signalling.wake_pipe[0] >= 0 || pipe(fds.data()) != 0)
        return;
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    signalling.wake_pipe = fds;
}

// Without SA_RESTART, so a poll the door is blocked in returns at once.
void catch_signal(int number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(number, &action, nullptr);
}

// A board that forks the door from a thread with these blocked hands the
// mask on; left blocked, they would wait for a key to arrive.
void unblock_door_signals()
{
    sigset_t door_signals;
    sigemptyset(&door_signals);
    for (int number : {SIGHUP, SIGTERM, SIGINT})
        sigaddset(&door_signals, number);
    sigprocmask(SIG_UNBLOCK, &door_signals, nullptr);
}

} // namespace

void signals_install()
{
    open_wake_pipe();
    catch_signal(SIGPIPE, SIG_IGN);
    // A write past the file size limit fails as on a full disk.
    catch_signal(SIGXFSZ, SIG_IGN);
    catch_signal(SIGTERM, note_end_signal);
    catch_signal(SIGINT, note_end_signal);
    catch_signal(SIGHUP, note_hangup_signal);
    unblock_door_signals();
}

bool signals_end_requested()
{
    return signalling.end_signalled != 0;
}

bool signals_take_hangup()
{
    if (signalling.hangup_signalled == 0)
        return false;
    signalling.hangup_signalled = 0;
    return true;
}

bool signals_hangup_pending()
{
    return signalling.hangup_signalled != 0;
}

int signals_wake_fd()
{
    return signalling.wake_pipe[0];
}

void signals_clear_wake()
{
    char bytes[64];
    if (signalling.wake_pipe[0] >= 0)
        while (read(signalling.wake_pipe[0], bytes, sizeof bytes) > 0) {
        }
}

void signals_reset()
{
    // No handler may write to a descriptor that is being closed.
    const std::array<int, 2> fds = signalling.wake_pipe;
    signalling = SignalsState{};
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
}

const SignalsState& signals_state()
{
    return signalling;
}

} // namespace kestrel
