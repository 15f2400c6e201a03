// One kind of caller's line, as the Linux driver drives it: how it is opened,
// set up and handed back. Each kind is a LineBackend.
#pragma once

#include <cstdint>
#include <string>

#include <termios.h>

struct Line {
    const struct LineBackend* backend = nullptr;
    int in_fd = -1;  // bytes from the caller
    int out_fd = -1; // bytes to the caller
    // Carrier detect and DTR are real wires (not a pseudo-terminal).
    bool has_modem_lines = false;
    // The settings found at open, put back at close.
    bool has_original = false;
    termios original{};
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
    bool (*open)(Line& line, const std::string& spec);
    void (*configure)(Line& line, const LineSettings& settings);
    // Puts back what open and configure changed and lets go of the line.
    void (*close)(Line& line);
};

// The settings a terminal line gets: found made raw (HUPCL off, carrier
// detect left to the driver), then rate, format and flow as asked.
termios terminal_settings(const termios& found, const LineSettings& asked);

// A device path: a serial port, a USB adapter or a pseudo-terminal.
extern const LineBackend TERMINAL_LINE;
