#include "kestrel/serial/internal/serial.h"

#include "kestrel/platform/internal/wait.h"
#include "kestrel/serial/internal/caller_charset.h"
#include "kestrel/serial/internal/linux_driver.h"

namespace kestrel {

namespace {

SerialState serial;

const SerialDriver& driver()
{
    return serial.driver != nullptr ? *serial.driver : linux_serial_driver();
}

} // namespace

void serial_install_driver(const SerialDriver* driver)
{
    serial.driver = driver;
}

void serial_open(std::int16_t port, std::int16_t& irq, std::int16_t data_bits, std::int16_t parity,
                 std::int32_t baud, std::int16_t flow, std::int16_t use_fossil)
{
    driver().open(port, irq, data_bits, parity, baud, flow, use_fossil);
}

void serial_close()
{
    driver().close();
}

std::int16_t serial_data_waiting()
{
    return driver().data_waiting();
}

std::int16_t serial_read_byte()
{
    return driver().read_byte();
}

std::int16_t serial_write_byte(std::int16_t byte)
{
    return driver().write_byte(byte);
}

// A driver without runs of its own takes them a byte at a time, and a
// hang-up the wait found stops the run as it stops the Linux driver's.
std::size_t serial_write_bytes(std::string_view bytes)
{
    if (driver().write_bytes != nullptr)
        return driver().write_bytes(bytes);
    std::size_t taken = 0;
    while (taken < bytes.size() && !wait_line_hung_up() &&
           driver().write_byte(static_cast<unsigned char>(bytes[taken])) != 0)
        ++taken;
    return taken;
}

bool serial_ask_window_size()
{
    return linux_driver_ask_window_size();
}

WindowSize serial_window_size()
{
    return linux_driver_window_size();
}

bool serial_charset_named()
{
    return caller_charset_named();
}

void serial_use_utf8()
{
    linux_driver_use_utf8();
}

// Only the Linux driver waits for a line to take output.
void serial_set_output_limits(const OutputLimits& limits)
{
    linux_driver_set_output_limits(limits);
}

void serial_set_carrier_watch(std::int16_t mode)
{
    driver().set_carrier_watch(mode);
}

// A hang-up the wait found (a poll, or a SIGHUP that was not the console's)
// is a lost carrier whichever driver runs the line.
std::int16_t serial_carrier_lost()
{
    if (wait_line_hung_up())
        return -1;
    return driver().carrier_lost();
}

void serial_set_dtr(std::int16_t on)
{
    driver().set_dtr(on);
}

std::int16_t serial_modem_status()
{
    return driver().modem_status();
}

void serial_hang_up()
{
    driver().hang_up();
}

void serial_reset()
{
    serial = SerialState{};
}

const SerialState& serial_state()
{
    return serial;
}

} // namespace kestrel
