#include "run/caller_line.h"

#include <stdexcept>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrel {

namespace {

// 127.0.0.1 on a port the system picks, as ENiGMA's socket mode listens.
int listen_on_loopback(std::string& address_text)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    // The address still has port 0 here, which makes bind pick a free port; getsockname then
    // writes the chosen port back into it, so it must come after bind.
    if (listener < 0 || bind(listener, generic, length) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, generic, &length) != 0) {
        if (listener >= 0)
            close(listener);
        throw std::runtime_error("no loopback port to listen on");
    }
    address_text = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    return listener;
}

// As a board's forkpty sizes the caller's terminal.
void set_caller_window(int fd)
{
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(fd, TIOCSWINSZ, &size);
}

void set_non_blocking(int fd)
{
    // Reads the flags first so that O_NONBLOCK is added to those already set.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

void open_caller_line(LineKind kind, CallerLine& line)
{
    line.kind = kind;
    const std::string handle = std::to_string(LINE_HANDLE);
    switch (kind) {
    case LineKind::pty:
        line.pty.emplace();
        line.value = line.pty->slave_name();
        // A serial line is DOOR32.SYS comm type 1, its handle open.
        line.door32 = {"1", handle};
        break;
    case LineKind::stdio:
        // stdio runs over a pty as well; it differs in what the door is told about its line.
        line.pty.emplace();
        line.value = "stdio";
        line.door32 = {"2", "-1"};
        break;
    case LineKind::socket:
    case LineKind::telnet:
        line.sockets.emplace(StreamSockets::Kind::loopback_tcp);
        line.value = (kind == LineKind::socket ? "fd:" : "telnet:") + handle;
        line.door32 = {kind == LineKind::socket ? "1" : "2", handle};
        break;
    case LineKind::tcp: {
        std::string address;
        line.listener = listen_on_loopback(address);
        line.value = "tcp:" + address;
        // ENiGMA's socket mode writes this and passes the port as an argument.
        line.door32 = {"2", "-1"};
        break;
    }
    }
    if (line.pty) {
        set_caller_window(line.pty->slave());
        // Only the caller's end is made non-blocking, as call.cpp reads it until it is empty; the
        // door's end is left as it is.
        set_non_blocking(line.pty->master());
    }
    if (line.sockets)
        set_non_blocking(line.sockets->caller_end());
}

DoorLine door_end_of(const CallerLine& line)
{
    if (line.pty)
        return {line.kind == LineKind::stdio ? HandOver::terminal : HandOver::handle,
                line.pty->slave()};
    if (line.sockets)
        return {HandOver::handle, line.sockets->door_end()};
    return {};
}

int caller_end_of(const CallerLine& line)
{
    if (line.pty)
        return line.pty->master();
    return line.sockets ? line.sockets->caller_end() : line.connection;
}

void accept_door_connection(CallerLine& line)
{
    if (line.listener < 0 || line.connection >= 0)
        return;
    line.connection = accept4(line.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // Nobody is waiting yet; the listener stays open for a later try.
    if (line.connection < 0)
        return;
    const int on = 1;
    // Sends each key at once instead of holding small writes back to join them.
    setsockopt(line.connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A call has one door, so no second connection is taken.
    close(line.listener);
    line.listener = -1;
}

void hang_up_line(CallerLine& line)
{
    if (line.pty)
        line.pty->hang_up();
    if (line.sockets)
        line.sockets->hang_up();
    if (line.connection >= 0)
        close(line.connection);
    // Forgetting the closed descriptor keeps a second hang-up from closing a number that has since
    // been given to something else.
    line.connection = -1;
    if (line.listener >= 0)
        close(line.listener);
    line.listener = -1;
}

} // namespace kestrel
