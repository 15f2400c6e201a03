#include "kestrel/serial/internal/line.h"

#include "kestrel/platform/internal/process.h"

#include <array>
#include <chrono>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrel {

namespace {

// Output still queued at close may take this long to leave before the
// board's own settings go back on the line.
constexpr std::chrono::seconds DRAIN_TIME{1};
constexpr int DRAIN_STEP_MS = 10;

constexpr std::array<std::pair<std::int32_t, speed_t>, 17> TERMINAL_RATES = {{
    {50, B50},
    {75, B75},
    {110, B110},
    {134, B134},
    {150, B150},
    {200, B200},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

constexpr std::int32_t UART_CLOCK_RATE = 115200;

// The rate a UART runs at for baud: its divisor is 115200 / baud. 0 when no
// divisor gives a rate (a baud above 115200, or a negative one).
std::int32_t divisor_rate(std::int32_t baud)
{
    if (baud <= 0 || baud > UART_CLOCK_RATE)
        return 0;
    return UART_CLOCK_RATE / (UART_CLOCK_RATE / baud);
}

bool terminal_speed_for(std::int32_t rate, speed_t& speed)
{
    for (const auto& [known_rate, known_speed] : TERMINAL_RATES) {
        if (known_rate == rate) {
            speed = known_speed;
            return true;
        }
    }
    return false;
}

bool is_pseudo_terminal(int fd)
{
    const char* name = ttyname(fd);
    return name != nullptr && std::strncmp(name, "/dev/pts/", 9) == 0;
}

// No echo, no line editing, no translation of characters either way, no
// signals from bytes. Character size and parity are left to the format, flow
// control to the flow code. The driver watches carrier detect itself, so the
// kernel is told to ignore it; HUPCL stays off, so leaving the door never
// hangs up the caller.
void make_raw(termios& settings)
{
    settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IMAXBEL);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag |= CREAD | CLOCAL;
    settings.c_cflag &= ~HUPCL;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
}

tcflag_t character_size(std::int16_t data_bits, tcflag_t found)
{
    switch (data_bits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    case 8:
        return CS8;
    default:
        return found;
    }
}

// Rate, data bits, parity and one stop bit; all left as found when the line
// cannot run at the rate.
void set_format(termios& settings, const LineSettings& asked)
{
    speed_t speed;
    if (!terminal_speed_for(divisor_rate(asked.baud), speed))
        return;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    tcflag_t size = character_size(asked.data_bits, settings.c_cflag & CSIZE);
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    settings.c_cflag |= size;
    if (asked.parity == 1)
        settings.c_cflag |= PARENB | PARODD;
    else if (asked.parity == 2)
        settings.c_cflag |= PARENB;
}

void set_flow(termios& settings, std::int16_t flow)
{
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    settings.c_cflag &= ~CRTSCTS;
    if (flow == 1 || flow == 3)
        settings.c_iflag |= IXON | IXOFF;
    if (flow == 2 || flow == 3)
        settings.c_cflag |= CRTSCTS;
}

} // namespace

bool terminal_has_modem_lines(int fd)
{
    int status = 0;
    return ioctl(fd, TIOCMGET, &status) == 0 && !is_pseudo_terminal(fd);
}

termios terminal_settings(const termios& found, const LineSettings& asked)
{
    termios settings = found;
    make_raw(settings);
    if (asked.baud != 0)
        set_format(settings, asked);
    if (!asked.keep_flow)
        set_flow(settings, asked.flow);
    return settings;
}

namespace {

// Lets queued output leave, for a bounded time: a line held by flow control
// must not keep the door from ending.
void drain_output(int fd)
{
    auto deadline = std::chrono::steady_clock::now() + DRAIN_TIME;
    int queued = 0;
    while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 &&
           std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, DRAIN_STEP_MS);
}

} // namespace

void hand_back_terminal(int fd, const termios& settings)
{
    drain_output(fd);
    tcsetattr(fd, TCSANOW, &settings);
}

namespace {

bool open_terminal(Line& line, const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    line.in_fd = fd;
    line.out_fd = fd;
    line.has_original = tcgetattr(fd, &line.original) == 0;
    line.original.c_cflag &= ~HUPCL;
    if (line.has_original)
        process_note_as_found(fd, &line.original, -1);
    line.has_modem_lines = terminal_has_modem_lines(fd);
    return true;
}

void configure_terminal(Line& line, const LineSettings& asked)
{
    if (!line.has_original)
        return;
    termios settings = terminal_settings(line.original, asked);
    tcsetattr(line.out_fd, TCSANOW, &settings);
}

void close_terminal(Line& line)
{
    if (line.has_original)
        hand_back_terminal(line.out_fd, line.original);
    process_forget_as_found(line.out_fd);
    close(line.out_fd);
    line = Line{};
}

} // namespace

const LineBackend TERMINAL_LINE = {open_terminal, configure_terminal, close_terminal,
                                   close_terminal};

} // namespace kestrel
