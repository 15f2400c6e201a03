// The serial driver of this platform: the port's line is a terminal device
// (a UART, a USB adapter, a pseudo-terminal), standard input/output or an
// inherited socket, chosen from the environment.
#pragma once

#include "kestrel/serial/internal/line_choice.h"
#include "kestrel/serial/internal/linux_port.h"
#include "kestrel/serial/internal/serial_driver.h"

namespace kestrel {

const SerialDriver& linux_serial_driver();
// The limits of a wait for the line to take output (serial_set_output_limits).
void linux_driver_set_output_limits(const OutputLimits& limits);
// serial.h's window size and charset operations, on the open line.
bool linux_driver_ask_window_size();
WindowSize linux_driver_window_size();
void linux_driver_use_utf8();
// Hands back a line still open and forgets the carrier watch.
void linux_driver_reset();
// To read, for the reset's test.
const LinuxDriverState& linux_driver_state();

} // namespace kestrel
