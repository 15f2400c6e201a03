/*
 * Listens on a loopback port that the system picks and hands out one connection from it. The
 * constructor finds the port, line_value names it for the door, and accept_connection is polled
 * until the door has connected, which also ends the listening. connect_without_waiting is the
 * opposite side, a client that starts a connection.
 */
#include "support/loopback_listener.h"

#include <cstdint>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrel {

LoopbackListener::LoopbackListener(const std::string& host, int backlog) : host_(host)
{
    const bool v6 = host == "[::1]";
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto& address = reinterpret_cast<sockaddr_in6&>(storage);
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        length = sizeof address;
    } else {
        auto& address = reinterpret_cast<sockaddr_in&>(storage);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof address;
    }
    auto* generic = reinterpret_cast<sockaddr*>(&storage);
    fd_ = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The port is still zero at bind, which makes the system choose a free one; getsockname then
    // reads it back.
    if (fd_ < 0 || bind(fd_, generic, length) != 0 || listen(fd_, backlog) != 0 ||
        getsockname(fd_, generic, &length) != 0) {
        // A constructor that throws gets no destructor call, so the descriptor is closed here.
        close_listener();
        throw std::runtime_error("no loopback " + host + " to listen on");
    }
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port
                     : reinterpret_cast<sockaddr_in&>(storage).sin_port);
}

LoopbackListener::~LoopbackListener()
{
    close_listener();
}

std::string LoopbackListener::line_value() const
{
    return "tcp:" + host_ + ":" + std::to_string(port_);
}

int LoopbackListener::accept_connection()
{
    if (fd_ < 0)
        return -1;
    const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // One connection is enough: later attempts are refused, and further calls return -1, as they
    // do when nobody has connected yet. The caller owns the returned descriptor.
    if (connection >= 0)
        close_listener();
    return connection;
}

void LoopbackListener::close_listener()
{
    if (fd_ >= 0)
        close(fd_);
    // Marks it closed, so the destructor cannot close a number that has since been reused.
    fd_ = -1;
}

// IPv4 only, so it does not reach a "[::1]" listener. The caller closes the descriptor.
int connect_without_waiting(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Non-blocking: the connection is under way (EINPROGRESS) when this
    // returns; the caller sees how it went on the descriptor.
    (void)connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

} // namespace kestrel
