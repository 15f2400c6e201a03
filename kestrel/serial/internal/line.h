// One kind of caller's line, as the Linux driver drives it: how it is opened,
// set up and handed back. Each kind is a LineBackend.
#pragma once

#include "kestrel/platform/internal/process.h"

#include <array>
#include <cstdint>
#include <string>

#include <termios.h>

namespace kestrel {

// A descriptor the door was handed (standard input/output, fd:N): the board
// goes on using it, so it goes back exactly as found.
struct InheritedDescriptor {
    int fd = -1;
    int status_flags = 0; // O_NONBLOCK and the rest, as found
    bool is_terminal = false;
    termios settings{}; // as found, when a terminal
    bool operator==(const InheritedDescriptor&) const = default;
};

struct Line {
    const struct LineBackend* backend = nullptr;
    int in_fd = -1;  // bytes from the caller
    int out_fd = -1; // bytes to the caller
    // Carrier detect and DTR are real wires (not a pseudo-terminal).
    bool has_modem_lines = false;
    // The settings found at open, put back at close.
    bool has_original = false;
    termios original{};
    // The descriptors of an inherited line, in and out (one for a socket).
    std::array<InheritedDescriptor, 2> inherited{};
    std::size_t inherited_count = 0;
    // Telnet runs on the line: 0xFF doubled out, commands taken out in.
    bool telnet = false;
    bool operator==(const Line&) const = default;
};

// What serial_open asks of the line. A rate of 0 leaves rate and format as
// found; keep_flow leaves flow control as found too.
struct LineSettings {
    std::int32_t baud = 0;
    std::int16_t data_bits = 8;
    std::int16_t parity = 0; // 0 none, 1 odd, 2 even
    std::int16_t flow = 0;   // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both
    bool keep_flow = false;
};

struct LineBackend {
    // False when the line cannot be opened; line is then left untouched.
    bool (*open)(Line& line, const std::string& value);
    void (*configure)(Line& line, const LineSettings& settings);
    // Puts back what open and configure changed and lets go of the line.
    void (*close)(Line& line);
    // Ends the call, for a line without modem lines, and lets go of the
    // line as close does.
    void (*hang_up)(Line& line);
};

// The settings a terminal line gets: found made raw (HUPCL off, carrier
// detect left to the driver), then rate, format and flow as asked.
termios terminal_settings(const termios& found, const LineSettings& asked);

// A terminal with carrier detect and DTR of its own (not a pseudo-terminal).
bool terminal_has_modem_lines(int fd);
// Lets queued output leave for a bounded time, then puts settings back.
void hand_back_terminal(int fd, const termios& settings);

// A device path: a serial port, a USB adapter or a pseudo-terminal. Hung up
// without modem lines, it is closed.
extern const LineBackend TERMINAL_LINE;
// "stdio": standard input and output, as boards hand a caller over through a
// pseudo-terminal. Hung up, they are handed back and /dev/null takes their
// place: the board owns the connection and gets its caller back.
extern const LineBackend STDIO_LINE;
// "fd:N": a connected socket or a terminal on descriptor N, which the door
// held when it started (anything else fails, saying why). Hung up, a socket
// is shut down both ways; either is handed back.
extern const LineBackend SOCKET_LINE;
// "telnet:N": the same for a telnet socket, which must be a socket.
extern const LineBackend TELNET_LINE;
// "tcp:HOST:PORT": a plain socket the door connects to, HOST numeric. Hung
// up, it is closed as at the end.
extern const LineBackend TCP_LINE;

} // namespace kestrel
