// What a serial driver is: the operations behind serial_*, one driver at a
// time (serial_install_driver). The Linux driver is the default; tests
// install a scriptable one.
#pragma once

#include <cstdint>

namespace kestrel {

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
};

} // namespace kestrel
