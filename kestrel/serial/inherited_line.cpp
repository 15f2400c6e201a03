// Lines the door is handed rather than opens: standard input/output and
// inherited sockets. The board goes on using them after the door, so each
// descriptor gets its file status flags and terminal settings back.
#include "kestrel/serial/internal/line.h"

#include "kestrel/platform/internal/process.h"
#include "kestrel/serial/internal/line_choice.h"
#include "kestrel/serial/internal/serial.h"

#include <charconv>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrel {

namespace {

// Notes how fd was found; changes nothing. False when fd is not open.
bool note_as_found(Line& line, int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    InheritedDescriptor& noted = line.inherited[line.inherited_count++];
    noted.fd = fd;
    noted.status_flags = flags;
    noted.is_terminal = tcgetattr(fd, &noted.settings) == 0;
    return true;
}

// The driver reads and writes without blocking. Everything is noted before
// anything changes: descriptors sharing one open file share its flags.
bool take_descriptors(Line& line, int in_fd, int out_fd)
{
    Line taken;
    if (!note_as_found(taken, in_fd) || (out_fd != in_fd && !note_as_found(taken, out_fd)))
        return false;
    for (std::size_t i = 0; i < taken.inherited_count; ++i) {
        const InheritedDescriptor& noted = taken.inherited[i];
        process_note_as_found(noted.fd, noted.is_terminal ? &noted.settings : nullptr,
                              noted.status_flags);
        fcntl(noted.fd, F_SETFL, noted.status_flags | O_NONBLOCK);
    }
    taken.in_fd = in_fd;
    taken.out_fd = out_fd;
    taken.has_modem_lines = taken.inherited[0].is_terminal && terminal_has_modem_lines(in_fd);
    line = taken;
    return true;
}

// The N of "fd:N" or "telnet:N"; -1 when it is not a descriptor number.
int descriptor_in(const std::string& value)
{
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos)
        return -1;
    const char* first = value.data() + colon + 1;
    const char* last = value.data() + value.size();
    int fd = -1;
    const auto [end, error] = std::from_chars(first, last, fd);
    if (first == last || error != std::errc{} || end != last)
        return -1;
    return fd;
}

bool open_stdio(Line& line, const std::string&)
{
    if (!take_descriptors(line, STDIN_FILENO, STDOUT_FILENO))
        return false;
    // A board that hands the caller over on standard input/output hands
    // standard error over with them.
    process_set_stderr_is_line(true);
    return true;
}

// Why fd cannot be the caller's line a board handed over: it must be one
// the door held at start and a connected socket (or, where allowed, a
// terminal); nullptr when it can.
const char* refusal_of(int fd, bool terminal_allowed)
{
    if (fd < 0)
        return "is no descriptor number";
    if (!process_held_at_start(fd))
        return "is no descriptor the door was handed";
    if (serial_is_connected_socket(fd) || (terminal_allowed && isatty(fd) != 0))
        return nullptr;
    return terminal_allowed ? "is neither a connected socket nor a terminal"
                            : "is no connected socket";
}

bool open_handed_descriptor(Line& line, const std::string& value, bool terminal_allowed)
{
    const int fd = descriptor_in(value);
    if (const char* refusal = refusal_of(fd, terminal_allowed)) {
        serial_note_line_failure("Line " + value + " " + refusal);
        return false;
    }
    return take_descriptors(line, fd, fd);
}

bool open_socket(Line& line, const std::string& value)
{
    return open_handed_descriptor(line, value, true);
}

bool open_telnet(Line& line, const std::string& value)
{
    if (!open_handed_descriptor(line, value, false))
        return false;
    line.telnet = true;
    return true;
}

// A terminal among them is set up as any serial line is.
void configure_descriptors(Line& line, const LineSettings& asked)
{
    for (std::size_t i = 0; i < line.inherited_count; ++i) {
        const InheritedDescriptor& found = line.inherited[i];
        if (!found.is_terminal)
            continue;
        const termios settings = terminal_settings(found.settings, asked);
        tcsetattr(found.fd, TCSANOW, &settings);
    }
}

// Last noted first, so a descriptor noted twice ends as first found. The
// descriptors stay open: they are the board's.
void hand_back_descriptors(Line& line)
{
    for (std::size_t i = line.inherited_count; i-- > 0;) {
        const InheritedDescriptor& found = line.inherited[i];
        if (found.is_terminal)
            hand_back_terminal(found.fd, found.settings);
        fcntl(found.fd, F_SETFL, found.status_flags);
        process_forget_as_found(found.fd);
    }
    line = Line{};
}

// The caller's end reads end of file at once; the board keeps its socket.
void shut_down_socket(Line& line)
{
    shutdown(line.in_fd, SHUT_RDWR);
    hand_back_descriptors(line);
}

// The door cannot disconnect a caller the board holds: it hands standard
// input and output back and stops using them. /dev/null takes their
// numbers, so nothing written later reaches the caller and no file the door
// opens becomes descriptor 0 or 1.
void hang_up_stdio(Line& line)
{
    hand_back_descriptors(line);
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0)
        return;
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
}

} // namespace

bool serial_is_connected_socket(std::int32_t fd)
{
    int type = 0;
    socklen_t type_length = sizeof type;
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    return fd >= 0 && process_held_at_start(fd) &&
           getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_length) == 0 && type == SOCK_STREAM &&
           getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0;
}

const LineBackend STDIO_LINE = {open_stdio, configure_descriptors, hand_back_descriptors,
                                hang_up_stdio};
const LineBackend SOCKET_LINE = {open_socket, configure_descriptors, hand_back_descriptors,
                                 shut_down_socket};
const LineBackend TELNET_LINE = {open_telnet, configure_descriptors, hand_back_descriptors,
                                 shut_down_socket};

} // namespace kestrel
