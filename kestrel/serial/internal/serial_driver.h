// What a serial driver is: the operations behind serial_*, one driver at a
// time (serial_install_driver). The Linux driver is the default; tests
// install a scriptable one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace kestrel {

// What a wait for the line to take output keeps, handed down by the door
// from the limits every wait keeps: it gives up at give_up_at (monotonic
// seconds: the caller's time limit), and a line that takes nothing for
// stall_seconds (the idle limit) is lost. Infinity: no such limit.
struct OutputLimits {
    double give_up_at = std::numeric_limits<double>::infinity();
    double stall_seconds = std::numeric_limits<double>::infinity();
    bool operator==(const OutputLimits&) const = default;
};

// A caller's window as telnet reports it.
struct WindowSize {
    std::int16_t columns = 0; // 0: none reported
    std::int16_t rows = 0;
};

struct SerialDriver {
    void (*open)(std::int16_t port, std::int16_t& irq, std::int16_t data_bits, std::int16_t parity,
                 std::int32_t baud, std::int16_t flow, std::int16_t use_fossil);
    void (*close)();
    std::int16_t (*data_waiting)();
    std::int16_t (*read_byte)();
    std::int16_t (*write_byte)(std::int16_t byte);
    void (*set_carrier_watch)(std::int16_t mode);
    std::int16_t (*carrier_lost)();
    void (*set_dtr)(std::int16_t on);
    std::int16_t (*modem_status)();
    // Ends the call on a line without modem lines, as its kind can (one with
    // them hangs up with DTR): from then on the carrier reads lost and
    // nothing written reaches the caller.
    void (*hang_up)();
    // A run of bytes as write_byte takes each, in one call: how many it
    // took, fewer than all when the line gave up. Null: byte by byte.
    std::size_t (*write_bytes)(std::string_view bytes) = nullptr;
};

} // namespace kestrel
