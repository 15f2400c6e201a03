/*
 * Turns signals into bytes the server can poll for: watch_signals opens a pipe and installs the
 * handler, on_signal writes the signal's number into it, and arrived_signals empties it.
 */
#include "serve/signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace kestrel {

namespace {

// The module's one state: the pipe the handlers write into.
struct SignalPipe {
    int read_end = -1;
    int write_end = -1;
};
SignalPipe signal_pipe;

void on_signal(int number)
{
    // write may change errno, which would mislead the code the signal interrupted.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    (void)!write(signal_pipe.write_end, &byte, 1);
    errno = saved;
}

} // namespace

int watch_signals()
{
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for signals");
    // Filled in before the handlers are installed, since on_signal writes to this descriptor.
    signal_pipe = {ends[0], ends[1]};
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaction(number, &action, nullptr);
    return signal_pipe.read_end;
}

std::vector<int> arrived_signals()
{
    std::vector<int> numbers;
    unsigned char bytes[64];
    ssize_t count = 0;
    // The read end is non-blocking, so an empty pipe ends the loop with -1 instead of stalling the
    // server.
    while ((count = read(signal_pipe.read_end, bytes, sizeof bytes)) > 0)
        numbers.insert(numbers.end(), bytes, bytes + count);
    return numbers;
}

} // namespace kestrel
