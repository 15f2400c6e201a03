#include "kestrel/platform/signals.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace kestrel {

namespace {

volatile std::sig_atomic_t end_signalled = 0;
volatile std::sig_atomic_t hangup_signalled = 0;

// Each signal also puts a byte into this pipe, so a wait that polls its
// reading end wakes even for a signal that came just before the poll.
int wake_pipe[2] = {-1, -1};

void wake_the_wait()
{
    int saved_errno = errno;
    if (wake_pipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t ignored = write(wake_pipe[1], &byte, 1);
    }
    errno = saved_errno;
}

void note_end_signal(int)
{
    end_signalled = 1;
    wake_the_wait();
}

void note_hangup_signal(int)
{
    hangup_signalled = 1;
    wake_the_wait();
}

void open_wake_pipe()
{
    if (wake_pipe[0] >= 0 || pipe(wake_pipe) != 0)
        return;
    for (int fd : wake_pipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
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
    return end_signalled != 0;
}

bool signals_take_hangup()
{
    if (hangup_signalled == 0)
        return false;
    hangup_signalled = 0;
    return true;
}

int signals_wake_fd()
{
    return wake_pipe[0];
}

void signals_clear_wake()
{
    char bytes[64];
    if (wake_pipe[0] >= 0)
        while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
        }
}

void signals_reset()
{
    end_signalled = 0;
    hangup_signalled = 0;
    signals_clear_wake();
}

} // namespace kestrel
