#include "kestrel/serial/linux_driver.h"

#include "kestrel/platform/process.h"
#include "kestrel/platform/signals.h"
#include "kestrel/platform/wait.h"
#include "kestrel/serial/caller_charset.h"
#include "kestrel/serial/line.h"
#include "kestrel/serial/telnet.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrel {

namespace {

constexpr std::int16_t SENT = -1;
constexpr std::int16_t GAVE_UP = 0;

// What a FOSSIL answers to its initialisation, written back into irq.
constexpr std::int16_t FOSSIL_ANSWER = 0x1954;
constexpr std::array<std::int32_t, 7> FOSSIL_RATES = {300, 1200, 2400, 4800, 9600, 19200, 38400};

// COM1-COM4 by their I/O base addresses.
constexpr std::array<std::int16_t, 4> COM_BASE_ADDRESSES = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

// A write the line is not taking yet looks at the carrier this often.
constexpr int OUTPUT_WAIT_SLICE_MS = 50;

// The transmit buffer, as a FOSSIL driver's: bytes wait here until the line
// takes them, in as few writes as it can.
constexpr std::size_t TRANSMIT_BUFFER_BYTES = 4096;
// The carrier test asks the line itself at least once in this many bytes
// and carrier tests; in between it looks at what the driver already knows.
constexpr int CALLS_BETWEEN_LINE_ASKS = 256;

enum class PortState {
    no_line, // port 0 or never opened: writes succeed into nothing
    failed,  // no device, or one that could not be opened: writes give up
    open,
};

struct LinuxPort {
    PortState state = PortState::no_line;
    Line line;
    bool fossil = false;
    bool hung_up = false;
    CallerCharset charset = CallerCharset::cp437;
    // Bytes change on their way to or from the caller (telnet, UTF-8).
    bool translated = false;
    TelnetState telnet;
    Utf8KeyDecoder key_decoder;
    std::array<unsigned char, 512> received{};
    std::size_t next_received = 0;
    std::size_t end_received = 0;
    std::int16_t last_modem_status = 0;
    std::array<char, TRANSMIT_BUFFER_BYTES> transmit{};
    std::size_t transmit_used = 0;
    // Bytes taken and carrier tests since the line was last asked; after a
    // wait (and at first) the next test asks.
    int calls_since_asked = 0;
    bool ask_line_next = true;
    // The ask of the line that a look's flush made found no byte waiting;
    // only that look may skip its read for it.
    bool nothing_to_read = false;
};

LinuxPort port;
bool watch_carrier = false;

// 0-3 for COM1-COM4, given by number or base address; -1 for any other port.
int com_index(std::int16_t port_number)
{
    if (port_number >= 1 && port_number <= 4)
        return port_number - 1;
    auto base = std::find(COM_BASE_ADDRESSES.begin(), COM_BASE_ADDRESSES.end(), port_number);
    if (base == COM_BASE_ADDRESSES.end())
        return -1;
    return static_cast<int>(base - COM_BASE_ADDRESSES.begin());
}

} // namespace

std::optional<std::string> line_value_for_port(std::int16_t port_number)
{
    if (port_number == 0)
        return std::nullopt;
    if (auto line = process_named_line())
        return line;
    if (!serial_named_line().empty())
        return serial_named_line();
    if (port_number > 0) {
        std::string name = "KESTREL_COM" + std::to_string(port_number);
        if (auto line = process_env(name.c_str()))
            return line;
    }
    int index = com_index(port_number);
    if (index < 0)
        return std::nullopt;
    return "/dev/ttyS" + std::to_string(index);
}

namespace {

// The kind of line a value names: stdio, fd:N, telnet:N, else a device path.
const LineBackend& line_backend_for(const std::string& value)
{
    if (value == "stdio")
        return STDIO_LINE;
    if (value.rfind("fd:", 0) == 0)
        return SOCKET_LINE;
    if (value.rfind("telnet:", 0) == 0)
        return TELNET_LINE;
    return TERMINAL_LINE;
}

bool is_fossil_rate(std::int32_t baud)
{
    return std::find(FOSSIL_RATES.begin(), FOSSIL_RATES.end(), baud) != FOSSIL_RATES.end();
}

std::int16_t flush_transmit();
void begin_wait();

void close_port()
{
    if (port.state == PortState::open) {
        flush_transmit();
        wait_set_line_begin(nullptr);
        wait_set_line_fd(-1);
        port.line.backend->close(port.line);
    }
    port = LinuxPort{};
}

std::int16_t modem_status_bits(int lines)
{
    std::int16_t status = 0;
    if (lines & TIOCM_CTS)
        status |= 0x10;
    if (lines & TIOCM_DSR)
        status |= 0x20;
    if (lines & TIOCM_RI)
        status |= 0x40;
    if (lines & TIOCM_CD)
        status |= 0x80;
    return status;
}

// The UART's modem status register: the lines in bits 4-7, in bits 0-3 what
// changed since the last reading (for RI only its falling edge).
std::int16_t read_modem_status_register()
{
    int lines = 0;
    if (ioctl(port.line.out_fd, TIOCMGET, &lines) != 0)
        return 0;
    std::int16_t now = modem_status_bits(lines);
    std::int16_t before = port.last_modem_status;
    std::int16_t changed = static_cast<std::int16_t>(((now ^ before) >> 4) & 0x0B);
    if ((before & 0x40) != 0 && (now & 0x40) == 0)
        changed |= 0x04;
    port.last_modem_status = now;
    return static_cast<std::int16_t>(now | changed);
}

void open_port(std::int16_t port_number, std::int16_t& irq, std::int16_t data_bits,
               std::int16_t parity, std::int32_t baud, std::int16_t flow, std::int16_t use_fossil)
{
    close_port();
    LineSettings settings{baud, data_bits, parity, flow, false};
    bool fossil_takes_rate = baud == 0 || is_fossil_rate(baud);
    if (use_fossil != 0 && !fossil_takes_rate) {
        // The FOSSIL path sets no other rate and does nothing more; the line
        // is still made raw.
        irq = 0;
        settings.baud = 0;
        settings.keep_flow = true;
    }
    port.fossil = use_fossil != 0;
    if (port_number == 0)
        return;

    // A port with no device fails as one that cannot be opened would, so
    // the failed write in the log tells the sysop the port is wrong.
    std::optional<std::string> value = line_value_for_port(port_number);
    const LineBackend* backend = value ? &line_backend_for(*value) : nullptr;
    if (backend == nullptr || !backend->open(port.line, *value)) {
        port.state = PortState::failed;
        return;
    }
    port.line.backend = backend;
    backend->configure(port.line, settings);
    port.state = PortState::open;
    port.charset = caller_charset_from_environment();
    port.translated = port.line.telnet || port.charset == CallerCharset::utf8;
    if (port.fossil && fossil_takes_rate)
        irq = FOSSIL_ANSWER;
    if (port.line.has_modem_lines)
        read_modem_status_register();
    wait_set_line_fd(port.line.in_fd);
    wait_set_line_on_timer(port.line.has_modem_lines);
    wait_set_line_begin(begin_wait);
    // Every way out of the program hands the line back as it was found.
    process_on_finish(FinishStep::hand_back, close_port);
}

// A line without modem lines has its carrier while the peer is connected; a
// socket whose peer closed its end reads as hung up too. The same poll says
// whether a byte waits, so the next look for input need not read for none.
bool peer_hung_up()
{
    pollfd line = {port.line.in_fd, POLLIN | POLLRDHUP, 0};
    const int ready = poll(&line, 1, 0);
    port.nothing_to_read = ready == 0;
    return ready > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0;
}

void discard_transmit()
{
    port.transmit_used = 0;
}

// What the driver already knows: a hang-up that a write, a read or a poll
// found, or a SIGHUP.
bool hang_up_known()
{
    return port.hung_up || wait_line_hung_up();
}

// Asks the line itself: its peer's hang-up, or carrier detect.
bool line_says_carrier_absent()
{
    port.calls_since_asked = 0;
    port.ask_line_next = false;
    if (!port.line.has_modem_lines) {
        port.hung_up = peer_hung_up();
        return port.hung_up;
    }
    int lines = 0;
    if (ioctl(port.line.out_fd, TIOCMGET, &lines) != 0)
        return true;
    return (lines & TIOCM_CD) == 0;
}

bool carrier_gone()
{
    return hang_up_known() || line_says_carrier_absent();
}

// The carrier test made for every byte: between the asks of the line it
// costs no system call. A lost carrier takes with it what the buffer still
// holds.
bool carrier_absent()
{
    if (port.state != PortState::open)
        return false;
    const bool ask = port.ask_line_next || ++port.calls_since_asked >= CALLS_BETWEEN_LINE_ASKS;
    const bool absent = ask ? carrier_gone() : hang_up_known();
    if (absent)
        discard_transmit();
    return absent;
}

std::int16_t carrier_lost()
{
    return carrier_absent() ? -1 : 0;
}

bool is_retry(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

void wait_until_line_takes_output()
{
    pollfd line = {port.line.out_fd, POLLOUT, 0};
    poll(&line, 1, OUTPUT_WAIT_SLICE_MS);
}

// Hands bytes to the line, waiting for it as needed, and takes what it took
// off their front. Watched, it asks the line before each write and gives up
// once the carrier is gone; a request to end gives up too.
std::int16_t send_to_line(std::string_view& bytes)
{
    while (!bytes.empty()) {
        if (watch_carrier && carrier_gone())
            return GAVE_UP;
        // Unwatched, bytes for a line that is gone are lost, as a UART
        // sends into a dead line.
        if (port.hung_up)
            break;
        ssize_t count = write(port.line.out_fd, bytes.data(), bytes.size());
        if (count > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && is_retry(errno)) {
            if (signals_end_requested())
                return GAVE_UP;
            wait_until_line_takes_output();
            continue;
        }
        port.hung_up = true;
    }
    bytes = {};
    return SENT;
}

// Hands the transmit buffer to the line. What a door that is to end could
// not send stays for the close, which tries once more; a lost carrier
// discards it.
std::int16_t flush_transmit()
{
    if (port.transmit_used == 0)
        return SENT;
    std::string_view unsent(port.transmit.data(), port.transmit_used);
    const std::int16_t result = send_to_line(unsent);
    if (result == SENT || port.hung_up || !signals_end_requested()) {
        discard_transmit();
        return result;
    }
    std::copy(unsent.begin(), unsent.end(), port.transmit.begin());
    port.transmit_used = unsent.size();
    return result;
}

// Room for n more bytes, the buffer handed to the line first when it has
// none; false when the line gave up.
bool transmit_room_for(std::size_t n)
{
    return port.transmit_used + n <= port.transmit.size() || flush_transmit() == SENT;
}

void buffer_for_line(std::string_view bytes)
{
    std::copy(bytes.begin(), bytes.end(), port.transmit.begin() + port.transmit_used);
    port.transmit_used += bytes.size();
}

// Telnet's replies go out behind the door's bytes, in pieces the buffer
// holds.
void send_replies(std::string_view replies)
{
    while (!replies.empty() && transmit_room_for(1)) {
        const std::size_t room = port.transmit.size() - port.transmit_used;
        buffer_for_line(replies.substr(0, room));
        replies.remove_prefix(std::min(room, replies.size()));
    }
}

// Every wait begins with the buffer at the caller, and the carrier test
// after it asks the line.
void begin_wait()
{
    flush_transmit();
    port.ask_line_next = true;
}

// One byte as the caller's line carries it: a UTF-8 terminal gets the glyph,
// telnet doubles 0xFF.
std::string bytes_for_caller(unsigned char byte)
{
    std::string encoded;
    if (port.charset == CallerCharset::utf8)
        caller_charset_append_cp437(encoded, byte);
    else
        encoded.push_back(static_cast<char>(byte));
    if (!port.line.telnet)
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
    std::string from_line(reinterpret_cast<const char*>(port.received.data()), count);
    std::string replies;
    if (port.line.telnet) {
        std::string data;
        telnet_receive(port.telnet, from_line, data, replies);
        from_line = std::move(data);
    }
    if (port.charset == CallerCharset::utf8) {
        std::string keys;
        caller_charset_decode_keys(port.key_decoder, from_line, keys);
        from_line = std::move(keys);
    }
    std::copy(from_line.begin(), from_line.end(), port.received.begin());
    send_replies(replies);
    return from_line.size();
}

bool has_received()
{
    return port.next_received < port.end_received;
}

bool fill_received()
{
    if (has_received())
        return true;
    if (port.state != PortState::open || port.hung_up)
        return false;
    ssize_t count = read(port.line.in_fd, port.received.data(), port.received.size());
    if (count > 0) {
        port.next_received = 0;
        port.end_received = static_cast<std::size_t>(count);
        if (port.translated)
            port.end_received = translate_received(port.end_received);
        return port.end_received > 0;
    }
    // End of file or a failed read: the peer is gone.
    if (count == 0 || !is_retry(errno))
        port.hung_up = true;
    return false;
}

// Looking for input hands the buffer to the line first, so any key loop has
// sent everything before its first look; telnet's replies to what was read
// follow at once.
std::int16_t data_waiting()
{
    // Only the flush's own ask, a moment before the read, may spare it.
    port.nothing_to_read = false;
    flush_transmit();
    const bool waiting =
        std::exchange(port.nothing_to_read, false) ? has_received() : fill_received();
    flush_transmit();
    return waiting ? -1 : 0;
}

std::int16_t read_byte()
{
    if (!fill_received())
        return 0;
    return port.received[port.next_received++];
}

// The byte goes into the transmit buffer whole, whatever it becomes on the
// way (a UTF-8 glyph, a doubled 0xFF), and the call answers at once; only a
// full buffer waits for the line.
std::int16_t write_byte(std::int16_t byte)
{
    if (port.state == PortState::no_line)
        return SENT;
    if (port.state == PortState::failed)
        return GAVE_UP;
    if (watch_carrier && hang_up_known()) {
        discard_transmit();
        return GAVE_UP;
    }
    const char octet = static_cast<char>(byte);
    const std::string encoded =
        port.translated ? bytes_for_caller(static_cast<unsigned char>(octet)) : std::string();
    const std::string_view bytes = port.translated ? encoded : std::string_view(&octet, 1);
    if (!transmit_room_for(bytes.size()))
        return GAVE_UP;
    buffer_for_line(bytes);
    ++port.calls_since_asked;
    return SENT;
}

void set_carrier_watch(std::int16_t mode)
{
    watch_carrier = mode != 0;
}

// DTR drops only after the caller has the bytes before it.
void set_dtr(std::int16_t on)
{
    if (port.state != PortState::open)
        return;
    flush_transmit();
    if (!port.line.has_modem_lines)
        return;
    int dtr = TIOCM_DTR;
    ioctl(port.line.out_fd, on != 0 ? TIOCMBIS : TIOCMBIC, &dtr);
}

std::int16_t modem_status()
{
    if (port.state != PortState::open || port.fossil || !port.line.has_modem_lines)
        return 0;
    return read_modem_status_register();
}

const SerialDriver LINUX_DRIVER = {
    open_port,         close_port,   data_waiting, read_byte,    write_byte,
    set_carrier_watch, carrier_lost, set_dtr,      modem_status,
};

} // namespace

const SerialDriver& linux_serial_driver()
{
    return LINUX_DRIVER;
}

void linux_driver_reset()
{
    close_port();
    watch_carrier = false;
}

} // namespace kestrel
