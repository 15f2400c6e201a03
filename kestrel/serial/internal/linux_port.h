// All the Linux driver keeps: the port's line and what travels on it, and
// the carrier watch.
#pragma once

#include "kestrel/serial/internal/caller_charset.h"
#include "kestrel/serial/internal/line.h"
#include "kestrel/serial/internal/serial_driver.h"
#include "kestrel/serial/internal/telnet.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrel {

enum class PortState {
    no_line, // port 0 or never opened: writes succeed into nothing
    failed,  // no device, or one that could not be opened: writes give up
    open,
    hung_up, // the door hung up a line without modem lines: let go, carrier lost
};

// The transmit buffer, as a FOSSIL driver's: bytes wait here until the line
// takes them, in as few writes as it can.
constexpr std::size_t TRANSMIT_BUFFER_BYTES = 4096;

struct TransmitBuffer {
    std::array<char, TRANSMIT_BUFFER_BYTES> bytes{};
    std::size_t used = 0;
    // Bytes taken and carrier tests since the line was last asked; after a
    // wait (and at first) the next test asks.
    int calls_since_asked = 0;
    bool ask_line_next = true;
    // Being handed to the line: a flush meanwhile (a sysop key acting in
    // the wait for the line) leaves it to the one under way.
    bool flushing = false;
    bool operator==(const TransmitBuffer&) const = default;
};

// The port as opened; a close puts all of it back to this start.
struct LinuxPort {
    PortState state = PortState::no_line;
    Line line;
    bool fossil = false;
    bool hung_up = false;
    // The line took nothing for the stall limit: lost, and every write gives
    // up, watched or not, as a failed write does.
    bool stalled = false;
    CallerCharset charset = CallerCharset::cp437;
    // Bytes change on their way to or from the caller (telnet, UTF-8).
    bool translated = false;
    TelnetState telnet;
    Utf8KeyDecoder key_decoder;
    std::array<unsigned char, 512> received{};
    std::size_t next_received = 0;
    std::size_t end_received = 0;
    // The last byte the door was given was a CR: a NUL or LF next is part
    // of the same Enter (lines the door does not telnet-decode).
    bool after_cr = false;
    std::int16_t last_modem_status = 0;
    TransmitBuffer transmit;
    bool operator==(const LinuxPort&) const = default;
};

struct LinuxDriverState {
    LinuxPort port;
    // Set by the door, kept across opens.
    bool watch_carrier = false;
    OutputLimits output_limits;
    bool operator==(const LinuxDriverState&) const = default;
};

} // namespace kestrel
