/*
 * Opens the TCP sockets callers arrive on and handles the small operations their connections need.
 * open_listeners takes the sockets systemd passed, pairing each with a protocol, and binds the
 * configured addresses itself only when there were none. accept_caller then takes one connection
 * from such a listener and describes its peer, while send_pending drains output the calling code
 * has queued. No state is kept here between calls: open descriptors are handed back, and closing
 * them is up to the code that receives them.
 */
#include "serve/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrel {

namespace {

constexpr int SD_LISTEN_FDS_START = 3;
constexpr int BACKLOG = 128;

std::string address_text(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = "?";
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
}

std::uint16_t port_of(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

ListeningSocket listen_on(const Listener& listener)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    // The text picks the family: an address that parses as IPv4 gives an AF_INET socket, and other
    // text is read as IPv6.
    if (inet_pton(AF_INET, listener.address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(listener.port);
        length = sizeof *v4;
    } else {
        inet_pton(AF_INET6, listener.address.c_str(), &v6->sin6_addr);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(listener.port);
        length = sizeof *v6;
    }
    // The printable address is made before the socket exists, so the exception below can name it
    // whichever step fails.
    ListeningSocket socket_{-1, listener.protocol, address_text(address)};
    socket_.fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (socket_.fd < 0 || setsockopt(socket_.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(socket_.fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(socket_.fd, BACKLOG) != 0) {
        // Taken before close, which may overwrite errno.
        const std::string why = std::strerror(errno);
        if (socket_.fd >= 0)
            close(socket_.fd);
        throw std::runtime_error("cannot listen on " + socket_.where + ": " + why);
    }
    return socket_;
}

// LISTEN_FDNAMES: the sockets' names, colon-separated, in their order.
std::vector<std::string> fd_names()
{
    std::vector<std::string> names;
    const char* text = std::getenv("LISTEN_FDNAMES");
    if (text == nullptr)
        return names;
    std::string rest = text;
    // "rlogin:telnet" yields "rlogin" in the loop and leaves "telnet" as the rest, added after it.
    // Two colons in a row give an empty name, so later names keep their positions.
    for (std::size_t colon = rest.find(':'); colon != std::string::npos; colon = rest.find(':')) {
        names.push_back(rest.substr(0, colon));
        rest.erase(0, colon + 1);
    }
    names.push_back(rest);
    return names;
}

// A recognised name wins over the port. Otherwise the first configured listener with the same port
// decides, whatever its address; with no match the descriptor is closed before the throw.
Protocol protocol_of(int fd, const std::string& name, const ServerConfig& config,
                     const std::string& where, std::uint16_t port)
{
    if (name == "rlogin")
        return Protocol::rlogin;
    if (name == "telnet")
        return Protocol::telnet;
    for (const Listener& listener : config.listeners) {
        if (listener.port == port)
            return listener.protocol;
    }
    close(fd);
    throw std::runtime_error("the socket from systemd on " + where +
                             " is neither named rlogin or telnet (FileDescriptorName=) nor on "
                             "the port of a [[listen]]");
}

// The sockets systemd passed, or none when LISTEN_FDS is not for us.
std::vector<ListeningSocket> systemd_listeners(const ServerConfig& config)
{
    const char* pid = std::getenv("LISTEN_PID");
    const char* count_text = std::getenv("LISTEN_FDS");
    // The variables can be inherited from a parent process, so they count only when LISTEN_PID is
    // this process's own id.
    if (pid == nullptr || count_text == nullptr || std::atol(pid) != getpid())
        return {};
    const int count = std::atoi(count_text);
    const std::vector<std::string> names = fd_names();
    std::vector<ListeningSocket> listeners;
    for (int i = 0; i < count; ++i) {
        const int fd = SD_LISTEN_FDS_START + i;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("LISTEN_FDS names descriptor " + std::to_string(fd) +
                                     ", which is no socket");
        const std::string where = address_text(address);
        // With fewer names than sockets the name is empty, and protocol_of falls through to the
        // port.
        const std::string name = static_cast<std::size_t>(i) < names.size() ? names[i] : "";
        listeners.push_back({fd, protocol_of(fd, name, config, where, port_of(address)), where});
        // Passed sockets have to survive the exec that started the server; the flag keeps them
        // from leaking into programs it starts in turn. Together with set_blocking this gives them
        // the same mode as those from listen_on.
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        set_blocking(fd, false);
    }
    return listeners;
}

} // namespace

std::vector<ListeningSocket> open_listeners(const ServerConfig& config)
{
    std::vector<ListeningSocket> listeners = systemd_listeners(config);
    // One passed socket is enough to skip binding altogether; the configured listeners then serve
    // only to match ports to protocols.
    if (!listeners.empty())
        return listeners;
    for (const Listener& listener : config.listeners)
        listeners.push_back(listen_on(listener));
    return listeners;
}

int accept_caller(const ListeningSocket& listener, Peer& peer)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = accept4(listener.fd, reinterpret_cast<sockaddr*>(&address), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return -1;
    const int on = 1;
    // Sends small writes, such as an echoed key, at once instead of holding them back to be
    // merged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    peer.text = address_text(address);
    peer.text = peer.text.substr(0, peer.text.rfind(':'));
    if (address.ss_family == AF_INET) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(
            &reinterpret_cast<sockaddr_in&>(address).sin_addr);
        peer.address.assign(bytes, bytes + 4);
        return fd;
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&v6.sin6_addr);
    // An IPv6 listener can report an IPv4 caller as ::ffff:a.b.c.d. The last four of the 16 bytes
    // are the IPv4 address, so such a caller looks the same as one from an IPv4 listener.
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
        peer.address.assign(bytes + 12, bytes + 16);
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, bytes + 12, text, sizeof text);
        peer.text = text;
    } else {
        peer.address.assign(bytes, bytes + 16);
    }
    return fd;
}

void set_blocking(int fd, bool blocking)
{
    // Reads the flags first so that only O_NONBLOCK changes.
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

bool send_pending(int fd, std::string& pending)
{
    while (!pending.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole server.
        const ssize_t count = send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        // A full socket buffer is no failure: the unsent bytes remain in pending for a later call.
        // Other errors count as the peer being gone.
        if (count < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        pending.erase(0, static_cast<std::size_t>(count));
    }
    return true;
}

} // namespace kestrel
