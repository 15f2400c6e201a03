// The serial driver of this platform: the port's line is a terminal device
// (a UART, a USB adapter, a pseudo-terminal), standard input/output or an
// inherited socket, chosen from the environment.
#pragma once

#include "kestrel/serial/serial.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrel {

const SerialDriver& linux_serial_driver();
// Hands back a line still open and forgets the carrier watch and the
// registered restore.
void linux_driver_reset();

// What stands behind a port: --line= or KESTREL_LINE, then the line a drop file named
// (serial_name_line), then KESTREL_COM<n> for the number as given, then
// /dev/ttyS0-3 for COM1-COM4 by number or base address. Port 0 and any other
// port have nothing.
std::optional<std::string> line_value_for_port(std::int16_t port_number);

} // namespace kestrel
