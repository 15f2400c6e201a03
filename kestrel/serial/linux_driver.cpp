#include "kestrel/serial/internal/linux_driver.h"

#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/wait.h"
#include "kestrel/serial/internal/fossil_uart.h"
#include "kestrel/serial/internal/line_choice.h"
#include "kestrel/serial/internal/transmit.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrel {

namespace {

LinuxDriverState driver;

// The bytes before it reach the line, and the waits forget the line.
void finish_with_line()
{
    transmit_flush(driver);
    wait_set_line_begin(nullptr);
    wait_set_line_fd(-1);
}

void close_port()
{
    if (driver.port.state == PortState::open) {
        finish_with_line();
        driver.port.line.backend->close(driver.port.line);
    }
    driver.port = LinuxPort{};
}

// A line with modem lines hangs up with DTR; any other ends the call as its
// kind can and is let go.
void hang_up()
{
    if (driver.port.state != PortState::open || driver.port.line.has_modem_lines)
        return;
    finish_with_line();
    driver.port.line.backend->hang_up(driver.port.line);
    driver.port = LinuxPort{};
    driver.port.state = PortState::hung_up;
    driver.port.hung_up = true;
}

std::int16_t read_modem_status_register()
{
    int lines = 0;
    if (ioctl(driver.port.line.out_fd, TIOCMGET, &lines) != 0)
        return 0;
    return uart_modem_status(lines, driver.port.last_modem_status);
}

void begin_wait()
{
    transmit_begin_wait(driver);
}

void open_port(std::int16_t port_number, std::int16_t& irq, std::int16_t data_bits,
               std::int16_t parity, std::int32_t baud, std::int16_t flow, std::int16_t use_fossil)
{
    close_port();
    LineSettings settings{baud, data_bits, parity, flow, false};
    const bool fossil_rate = fossil_takes_rate(baud);
    if (use_fossil != 0 && !fossil_rate) {
        // The FOSSIL path sets no other rate and does nothing more; the line
        // is still made raw.
        irq = 0;
        settings.baud = 0;
        settings.keep_flow = true;
    }
    driver.port.fossil = use_fossil != 0;
    if (port_number == 0)
        return;

    // A port with no device fails as one that cannot be opened would, so
    // the failed write in the log tells the sysop the port is wrong.
    serial_note_line_failure("");
    const LineBackend* backend = line_open_for_port(driver.port.line, port_number);
    if (backend == nullptr) {
        driver.port.state = PortState::failed;
        return;
    }
    driver.port.line.backend = backend;
    backend->configure(driver.port.line, settings);
    // The caller's terminal is never the sysop's console.
    console_meet_caller_line(driver.port.line.in_fd, driver.port.line.out_fd);
    driver.port.state = PortState::open;
    driver.port.charset = caller_charset_from_environment();
    driver.port.translated = driver.port.line.telnet || driver.port.charset == CallerCharset::utf8;
    if (driver.port.fossil && fossil_rate)
        irq = FOSSIL_ANSWER;
    if (driver.port.line.has_modem_lines)
        read_modem_status_register();
    wait_set_line_fd(driver.port.line.in_fd);
    wait_set_line_on_timer(driver.port.line.has_modem_lines);
    wait_set_line_begin(begin_wait);
    // Every way out of the program hands the line back as it was found.
    process_on_finish(FinishStep::hand_back, close_port);
}

// One byte as the caller's line carries it: a UTF-8 terminal gets the glyph,
// telnet doubles 0xFF.
std::string bytes_for_caller(unsigned char byte)
{
    std::string encoded;
    if (driver.port.charset == CallerCharset::utf8)
        caller_charset_append_cp437(encoded, byte);
    else
        encoded.push_back(static_cast<char>(byte));
    if (!driver.port.line.telnet)
        return encoded;
    std::string wire;
    for (char c : encoded)
        telnet_append_data(wire, static_cast<unsigned char>(c));
    return wire;
}

// The bytes just read, as the door takes them: telnet commands answered and
// taken out, UTF-8 keys turned into code page 437. Returns how many are left.
std::size_t translate_received(std::size_t count)
{
    std::string from_line(reinterpret_cast<const char*>(driver.port.received.data()), count);
    std::string replies;
    if (driver.port.line.telnet) {
        std::string data;
        telnet_receive(driver.port.telnet, from_line, data, replies);
        from_line = std::move(data);
    }
    if (driver.port.charset == CallerCharset::utf8) {
        std::string keys;
        caller_charset_decode_keys(driver.port.key_decoder, from_line, keys);
        from_line = std::move(keys);
    }
    std::copy(from_line.begin(), from_line.end(), driver.port.received.begin());
    transmit_replies(driver, replies);
    return from_line.size();
}

// A telnet client's Enter is CR NUL or CR LF, and boards that take telnet
// off before the door pass it through: one Enter, so the byte after the CR
// goes. Returns how many are left.
std::size_t drop_enter_tails(std::size_t count)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char byte = driver.port.received[i];
        if (driver.port.after_cr && (byte == '\0' || byte == '\n')) {
            driver.port.after_cr = false;
            continue;
        }
        driver.port.after_cr = byte == '\r';
        driver.port.received[kept++] = byte;
    }
    return kept;
}

bool has_received()
{
    return driver.port.next_received < driver.port.end_received;
}

bool fill_received()
{
    if (has_received())
        return true;
    if (driver.port.state != PortState::open || driver.port.hung_up)
        return false;
    ssize_t count =
        read(driver.port.line.in_fd, driver.port.received.data(), driver.port.received.size());
    if (count > 0) {
        driver.port.next_received = 0;
        driver.port.end_received = static_cast<std::size_t>(count);
        if (driver.port.translated)
            driver.port.end_received = translate_received(driver.port.end_received);
        if (!driver.port.line.telnet)
            driver.port.end_received = drop_enter_tails(driver.port.end_received);
        return driver.port.end_received > 0;
    }
    // End of file or a failed read: the peer is gone.
    if (count == 0 || !line_error_is_retry(errno))
        driver.port.hung_up = true;
    return false;
}

// Looking for input hands the buffer to the line first, so any key loop has
// sent everything before its first look; telnet's replies to what was read
// follow at once.
std::int16_t data_waiting()
{
    // Only the flush's own ask, a moment before the read, may spare it.
    const bool waiting = transmit_flush(driver).nothing_to_read ? has_received() : fill_received();
    transmit_flush(driver);
    return waiting ? -1 : 0;
}

std::int16_t read_byte()
{
    if (!fill_received())
        return 0;
    return driver.port.received[driver.port.next_received++];
}

// The bytes go into the transmit buffer, each whole whatever it becomes on
// the way (a UTF-8 glyph, a doubled 0xFF), and the call answers at once;
// only a full buffer waits for the line.
std::size_t write_bytes(std::string_view bytes)
{
    if (driver.port.state == PortState::no_line)
        return bytes.size();
    // The call is over: watched, the write gives up as on any lost carrier;
    // unwatched, the bytes go nowhere.
    if (driver.port.state == PortState::hung_up)
        return driver.watch_carrier ? 0 : bytes.size();
    if (driver.port.state == PortState::failed || driver.port.stalled)
        return 0;
    return transmit_queue_run(driver, bytes, driver.port.translated ? bytes_for_caller : nullptr);
}

std::int16_t write_byte(std::int16_t byte)
{
    const char octet = static_cast<char>(byte);
    return write_bytes(std::string_view(&octet, 1)) == 1 ? SENT : GAVE_UP;
}

void set_carrier_watch(std::int16_t mode)
{
    driver.watch_carrier = mode != 0;
}

// DTR drops only after the caller has the bytes before it.
void set_dtr(std::int16_t on)
{
    if (driver.port.state != PortState::open)
        return;
    transmit_flush(driver);
    if (!driver.port.line.has_modem_lines)
        return;
    int dtr = TIOCM_DTR;
    ioctl(driver.port.line.out_fd, on != 0 ? TIOCMBIS : TIOCMBIC, &dtr);
}

std::int16_t modem_status()
{
    if (driver.port.state != PortState::open || driver.port.fossil ||
        !driver.port.line.has_modem_lines)
        return 0;
    return read_modem_status_register();
}

std::int16_t carrier_lost()
{
    return transmit_carrier_absent(driver) ? -1 : 0;
}

const SerialDriver LINUX_DRIVER = {
    open_port,    close_port, data_waiting, read_byte, write_byte,  set_carrier_watch,
    carrier_lost, set_dtr,    modem_status, hang_up,   write_bytes,
};

} // namespace

const SerialDriver& linux_serial_driver()
{
    return LINUX_DRIVER;
}

void linux_driver_set_output_limits(const OutputLimits& limits)
{
    driver.output_limits = limits;
}

bool linux_driver_ask_window_size()
{
    if (driver.port.state != PortState::open || !driver.port.line.telnet)
        return false;
    std::string request;
    telnet_ask_window_size(driver.port.telnet, request);
    transmit_replies(driver, request);
    return true;
}

WindowSize linux_driver_window_size()
{
    return {driver.port.telnet.window_columns, driver.port.telnet.window_rows};
}

void linux_driver_use_utf8()
{
    if (driver.port.state != PortState::open)
        return;
    driver.port.charset = CallerCharset::utf8;
    driver.port.translated = true;
}

void linux_driver_reset()
{
    close_port();
    driver = LinuxDriverState{};
}

const LinuxDriverState& linux_driver_state()
{
    return driver;
}

} // namespace kestrel
