/*
 * Makes two connected stream sockets in one process, either as a Unix pair or through a
 * short-lived loopback listener. The object owns both descriptors: hang_up closes the caller's end
 * early, and the destructor closes whatever is still open.
 */
#include "run/stream_sockets.h"

#include <stdexcept>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrel {

namespace {

// 127.0.0.1 on a port the system picks, one connection accepted.
void connect_over_loopback(int& door, int& caller)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    // The port is left at zero for bind to choose, and getsockname writes the chosen one back into
    // address, which connect then uses.
    const bool listening = listener >= 0 && bind(listener, generic, length) == 0 &&
                           listen(listener, 1) == 0 && getsockname(listener, generic, &length) == 0;
    caller = listening ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    // Connecting before accepting works on one thread, because the kernel completes the connection
    // into the listener's backlog.
    const bool connected = caller >= 0 && connect(caller, generic, length) == 0;
    door = connected ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (listener >= 0)
        close(listener);
    if (door >= 0) {
        // As telnet servers set up an interactive session: without it the
        // door's last bytes can wait for an acknowledgement past its end.
        const int on = 1;
        setsockopt(door, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return;
    }
    // A constructor that throws gets no destructor call, so the caller's end must be closed here.
    if (caller >= 0)
        close(caller);
    throw std::runtime_error("no loopback TCP connection");
}

} // namespace

StreamSockets::StreamSockets(Kind kind)
{
    if (kind == Kind::loopback_tcp) {
        connect_over_loopback(door_, caller_);
        return;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("socketpair failed");
    door_ = ends[0];
    caller_ = ends[1];
}

StreamSockets::~StreamSockets()
{
    hang_up();
    close(door_);
}

void StreamSockets::hang_up()
{
    if (caller_ >= 0)
        close(caller_);
    // Makes a second call, or the destructor's, harmless; the old number may by then belong to
    // another file.
    caller_ = -1;
}

} // namespace kestrel
