// The serial driver of this platform: the port's line is a terminal device
// (a UART, a USB adapter, a pseudo-terminal) chosen from the environment.
#pragma once

#include "serial/serial.h"

const SerialDriver& linux_serial_driver();
