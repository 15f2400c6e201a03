// The serial port driver: the caller's line as the door sees a PC's UART or
// FOSSIL. Arguments and results are 16-bit unless noted.
//
// Behind a port number stands, in this order: --line= or KESTREL_LINE, the line a drop
// file named, KESTREL_COM<n>, then /dev/ttyS0-3 for COM1-COM4 (and their base
// addresses). Port 0 and a port never opened send nothing and report
// success; a port with no device, or one that cannot be opened, leaves
// writes failing.
#pragma once

#include "kestrel/serial/internal/line_choice.h"
#include "kestrel/serial/internal/serial_driver.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrel {

void serial_open(std::int16_t port, std::int16_t& irq, std::int16_t data_bits, std::int16_t parity,
                 std::int32_t baud, std::int16_t flow, std::int16_t use_fossil);
void serial_close();
std::int16_t serial_data_waiting();
std::int16_t serial_read_byte();
// Nonzero once the byte is handed to the line; 0 when the write gave up.
std::int16_t serial_write_byte(std::int16_t byte);
// The bytes handed to the line as serial_write_byte hands each, in one
// call: how many were, fewer than all when the line gave up.
std::size_t serial_write_bytes(std::string_view bytes);
void serial_set_carrier_watch(std::int16_t mode);
std::int16_t serial_carrier_lost();
void serial_set_dtr(std::int16_t on);
std::int16_t serial_modem_status();
// The call ended where DTR cannot end it (serial_driver.h).
void serial_hang_up();

// The limits a wait for the line to take output keeps, as data the door
// hands down whenever its wait rules may have changed.
void serial_set_output_limits(const OutputLimits& limits);

// What the door asks of the caller's terminal that only the Linux driver's
// lines know: telnet's window size and the caller's charset.
// On a telnet line, asks the caller's client for its window size (DO NAWS);
// false on any other line.
bool serial_ask_window_size();
// The size the client reported since, or none.
WindowSize serial_window_size();
// KESTREL_CALLER_CHARSET names the caller's charset, whichever it is.
bool serial_charset_named();
// From now on the caller gets UTF-8 and types it (as with
// KESTREL_CALLER_CHARSET=utf-8).
void serial_use_utf8();

// The driver behind the serial_* operations (serial_driver.h).
void serial_install_driver(const SerialDriver* driver); // nullptr: the Linux driver
// The Linux driver again.
void serial_reset();

// All the serial module keeps: the driver a test installed.
struct SerialState {
    const SerialDriver* driver = nullptr; // nullptr: the Linux driver
    bool operator==(const SerialState&) const = default;
};
// To read, for the reset's test.
const SerialState& serial_state();

// fd is a connected stream socket the door held at start: a caller a board
// handed over, whatever its drop file calls it.
bool serial_is_connected_socket(std::int32_t fd);

} // namespace kestrel
