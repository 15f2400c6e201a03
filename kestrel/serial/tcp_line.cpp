// "tcp:HOST:PORT": a line the door connects to, as ENiGMA's socket mode
// hands a door its caller (a loopback port that relays plain bytes). HOST is
// numeric, so no name lookup can hold the door up; the connect takes at most
// CONNECT_LIMIT. The connection is then a plain socket line, the door's own.
#include "kestrel/platform/internal/signals.h"
#include "kestrel/platform/internal/wait.h"
#include "kestrel/serial/internal/line.h"
#include "kestrel/serial/internal/line_choice.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrel {

namespace {

constexpr auto CONNECT_LIMIT = std::chrono::seconds(5);
constexpr std::string_view PREFIX = "tcp:";

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

std::optional<std::uint16_t> port_number(std::string_view digits)
{
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        port == 0 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// 127.0.0.1:4000 or [::1]:4000; nullopt for anything else.
std::optional<Address> parse_address(std::string_view host_and_port)
{
    const std::size_t colon = host_and_port.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint16_t> port = port_number(host_and_port.substr(colon + 1));
    std::string_view host = host_and_port.substr(0, colon);
    if (!port)
        return std::nullopt;
    Address address;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string v6(host.substr(1, host.size() - 2));
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address.storage);
        if (inet_pton(AF_INET6, v6.c_str(), &in6.sin6_addr) != 1)
            return std::nullopt;
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(*port);
        address.length = sizeof in6;
        return address;
    }
    const std::string v4(host);
    auto& in4 = reinterpret_cast<sockaddr_in&>(address.storage);
    if (inet_pton(AF_INET, v4.c_str(), &in4.sin_addr) != 1)
        return std::nullopt;
    in4.sin_family = AF_INET;
    in4.sin_port = htons(*port);
    address.length = sizeof in4;
    return address;
}

// 0 once connected, else the errno that stopped it (ETIMEDOUT past the
// limit, EINTR when the door is to end: SIGTERM, or a SIGHUP that is not the
// console's; the console's hang-up only drops the console).
int finish_connect(int fd)
{
    const auto give_up = std::chrono::steady_clock::now() + CONNECT_LIMIT;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pollfd ready{fd, POLLOUT, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (signals_end_requested() || wait_line_hung_up())
            return EINTR;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled < 0)
            return errno;
        if (polled == 0)
            continue;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return errno;
        return error;
    }
}

void note_failure(const std::string& value, const char* why)
{
    serial_note_line_failure("Cannot connect to " + value + ": " + why);
}

bool open_tcp(Line& line, const std::string& value)
{
    const std::optional<Address> address =
        parse_address(std::string_view(value).substr(PREFIX.size()));
    if (!address) {
        note_failure(value, "not a numeric address and port");
        return false;
    }
    const int fd =
        socket(address->storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        note_failure(value, std::strerror(errno));
        return false;
    }
    const bool started =
        connect(fd, reinterpret_cast<const sockaddr*>(&address->storage), address->length) == 0 ||
        errno == EINPROGRESS;
    const int error = started ? finish_connect(fd) : errno;
    // Interrupted, the door ends as from any wait: nothing to log.
    if (error == EINTR) {
        close(fd);
        return false;
    }
    if (error != 0) {
        note_failure(value, std::strerror(error));
        close(fd);
        return false;
    }
    line.in_fd = fd;
    line.out_fd = fd;
    return true;
}

// A socket has no settings to give.
void configure_nothing(Line&, const LineSettings&) {}

// The connection is the door's: closing it is the caller's hang-up.
void close_connection(Line& line)
{
    shutdown(line.in_fd, SHUT_RDWR);
    close(line.in_fd);
    line = Line{};
}

} // namespace

const LineBackend TCP_LINE = {open_tcp, configure_nothing, close_connection, close_connection};

} // namespace kestrel
