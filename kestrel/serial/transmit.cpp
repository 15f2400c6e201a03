#include "kestrel/serial/internal/transmit.h"

#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/rounding.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/platform/internal/wait.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrel {

namespace {

// Carrier detect, which no poll reports, is looked at this often while the
// door waits for a line with modem lines to take output.
constexpr double MODEM_LINES_LOOK_SECONDS = 0.1;
// The carrier test asks the line itself at least once in this many bytes
// and carrier tests; in between it looks at what the driver already knows.
constexpr int CALLS_BETWEEN_LINE_ASKS = 256;

// What an ask of the line found.
struct LineAnswer {
    bool carrier_absent = false;
    bool nothing_to_read = false;
};

// A line without modem lines has its carrier while the peer is connected; a
// socket whose peer closed its end reads as hung up too. The same poll says
// whether a byte waits.
LineAnswer ask_peer(const Line& line)
{
    pollfd peer = {line.in_fd, POLLIN | POLLRDHUP, 0};
    const int ready = poll(&peer, 1, 0);
    const bool hung_up =
        ready > 0 && (peer.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0;
    return {hung_up, ready == 0};
}

// Asks the line itself: its peer's hang-up, or carrier detect.
LineAnswer ask_line(LinuxPort& port)
{
    port.transmit.calls_since_asked = 0;
    port.transmit.ask_line_next = false;
    if (!port.line.has_modem_lines) {
        const LineAnswer answer = ask_peer(port.line);
        port.hung_up = answer.carrier_absent;
        return answer;
    }
    int lines = 0;
    if (ioctl(port.line.out_fd, TIOCMGET, &lines) != 0)
        return {true, false};
    return {(lines & TIOCM_CD) == 0, false};
}

// Asks the line unless the driver knows of a hang-up already (nullopt).
std::optional<LineAnswer> ask_unless_known(LinuxDriverState& driver)
{
    if (transmit_hang_up_known(driver))
        return std::nullopt;
    return ask_line(driver.port);
}

// Sleeps until the line may take output, a signal or a sysop's key comes or
// a limit is due. False once a limit passed: the caller's time (the write
// gives up), or the stall limit since the line last took a byte (the line is
// lost); or when the sysop's ESC ended a chat (the write gives up).
bool wait_until_line_takes_output(LinuxDriverState& driver, double last_taken)
{
    LinuxPort& port = driver.port;
    const OutputLimits& limits = driver.output_limits;
    const double now = clock_monotonic();
    const double stall_end = last_taken + limits.stall_seconds;
    if (now >= stall_end) {
        port.hung_up = true;
        port.stalled = true;
        return false;
    }
    if (now >= limits.give_up_at)
        return false;
    double until = std::min(stall_end, limits.give_up_at);
    if (port.line.has_modem_lines && driver.watch_carrier)
        until = std::min(until, now + MODEM_LINES_LOOK_SECONDS);
    const int timeout_ms =
        std::isinf(until) ? -1 : static_cast<int>(round_up((until - now) * 1000.0));
    // The sysop's keys act meanwhile; a chat's end gives the output up.
    return wait_for_output(port.line.out_fd, timeout_ms);
}

// Marks the buffer as being handed over while it is.
struct FlushUnderWay {
    explicit FlushUnderWay(TransmitBuffer& buffer) : transmit(buffer) { transmit.flushing = true; }
    ~FlushUnderWay() { transmit.flushing = false; }
    FlushUnderWay(const FlushUnderWay&) = delete;
    FlushUnderWay& operator=(const FlushUnderWay&) = delete;
    TransmitBuffer& transmit;
};

// Hands bytes to the line, waiting for it as needed, and takes what it took
// off their front.
Flushed send_to_line(LinuxDriverState& driver, std::string_view& bytes)
{
    LinuxPort& port = driver.port;
    Flushed flushed;
    double last_taken = clock_monotonic();
    while (!bytes.empty()) {
        if (driver.watch_carrier) {
            const std::optional<LineAnswer> answer = ask_unless_known(driver);
            if (answer)
                flushed.nothing_to_read = answer->nothing_to_read;
            if (!answer || answer->carrier_absent) {
                flushed.result = GAVE_UP;
                return flushed;
            }
        }
        // Unwatched, bytes for a line that is gone are lost, as a UART
        // sends into a dead line.
        if (port.hung_up)
            break;
        ssize_t count = write(port.line.out_fd, bytes.data(), bytes.size());
        if (count > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            last_taken = clock_monotonic();
            continue;
        }
        if (count < 0 && line_error_is_retry(errno)) {
            if (signals_end_requested() || !wait_until_line_takes_output(driver, last_taken)) {
                flushed.result = GAVE_UP;
                return flushed;
            }
            continue;
        }
        port.hung_up = true;
    }
    bytes = {};
    return flushed;
}

void buffer_for_line(TransmitBuffer& transmit, std::string_view bytes)
{
    std::copy(bytes.begin(), bytes.end(), transmit.bytes.begin() + transmit.used);
    transmit.used += bytes.size();
}

// Room for n more bytes, the buffer handed to the line first when it has
// none; false when the line gave up.
bool room_for(LinuxDriverState& driver, std::size_t n)
{
    const TransmitBuffer& transmit = driver.port.transmit;
    return transmit.used + n <= transmit.bytes.size() || transmit_flush(driver).result == SENT;
}

// A watched run goes on while the driver knows of no hang-up and, once the
// bytes since the last ask are due one, the line says its carrier is there.
bool carrier_gone_midway(LinuxDriverState& driver)
{
    TransmitBuffer& transmit = driver.port.transmit;
    const bool due =
        transmit.ask_line_next || transmit.calls_since_asked >= CALLS_BETWEEN_LINE_ASKS;
    if (!transmit_hang_up_known(driver) && !(due && ask_line(driver.port).carrier_absent))
        return false;
    transmit_discard(driver);
    return true;
}

// Bytes the run may take before the line is to be asked again.
std::size_t bytes_before_next_ask(const LinuxDriverState& driver)
{
    if (!driver.watch_carrier)
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(CALLS_BETWEEN_LINE_ASKS -
                                    driver.port.transmit.calls_since_asked);
}

// Bytes as they are, as many as there is room for at a time.
std::size_t queue_as_is(LinuxDriverState& driver, std::string_view bytes)
{
    TransmitBuffer& transmit = driver.port.transmit;
    std::size_t taken = 0;
    while (taken < bytes.size() && room_for(driver, 1)) {
        const std::size_t count =
            std::min(bytes.size() - taken, transmit.bytes.size() - transmit.used);
        buffer_for_line(transmit, bytes.substr(taken, count));
        transmit.calls_since_asked += static_cast<int>(count);
        taken += count;
    }
    return taken;
}

// Each byte whole as the line carries it.
std::size_t queue_on_the_wire(LinuxDriverState& driver, std::string_view bytes, WireBytes wire)
{
    TransmitBuffer& transmit = driver.port.transmit;
    std::size_t taken = 0;
    for (; taken < bytes.size(); ++taken) {
        const std::string carried = wire(static_cast<unsigned char>(bytes[taken]));
        if (!room_for(driver, carried.size()))
            break;
        buffer_for_line(transmit, carried);
        ++transmit.calls_since_asked;
    }
    return taken;
}

} // namespace

bool line_error_is_retry(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

Flushed transmit_flush(LinuxDriverState& driver)
{
    TransmitBuffer& transmit = driver.port.transmit;
    if (transmit.used == 0)
        return {};
    // A sysop key acting inside the wait for the line (Alt-H's hang-up and
    // its pauses) finds the buffer being handed over already: no room yet.
    if (transmit.flushing)
        return {GAVE_UP, false};
    const FlushUnderWay under_way(transmit);
    std::string_view unsent(transmit.bytes.data(), transmit.used);
    const Flushed flushed = send_to_line(driver, unsent);
    if (flushed.result == SENT || driver.port.hung_up || !signals_end_requested()) {
        transmit_discard(driver);
        return flushed;
    }
    std::copy(unsent.begin(), unsent.end(), transmit.bytes.begin());
    transmit.used = unsent.size();
    return flushed;
}

std::size_t transmit_queue_run(LinuxDriverState& driver, std::string_view run, WireBytes wire)
{
    // Most runs are a few bytes the buffer has room for, with no ask of the
    // line due within them: one copy.
    TransmitBuffer& transmit = driver.port.transmit;
    const bool ask_due_within =
        driver.watch_carrier &&
        (transmit.ask_line_next ||
         transmit.calls_since_asked + static_cast<int>(run.size()) >= CALLS_BETWEEN_LINE_ASKS);
    if (wire == nullptr && !ask_due_within && transmit.used + run.size() <= transmit.bytes.size() &&
        !(driver.watch_carrier && transmit_hang_up_known(driver))) {
        buffer_for_line(transmit, run);
        transmit.calls_since_asked += static_cast<int>(run.size());
        return run.size();
    }
    std::size_t taken = 0;
    while (taken < run.size()) {
        if (driver.watch_carrier && carrier_gone_midway(driver))
            break;
        const std::string_view stretch = run.substr(taken, bytes_before_next_ask(driver));
        const std::size_t queued = wire == nullptr ? queue_as_is(driver, stretch)
                                                   : queue_on_the_wire(driver, stretch, wire);
        taken += queued;
        if (queued < stretch.size())
            break;
    }
    return taken;
}

void transmit_replies(LinuxDriverState& driver, std::string_view replies)
{
    TransmitBuffer& transmit = driver.port.transmit;
    while (!replies.empty() && room_for(driver, 1)) {
        const std::size_t room = transmit.bytes.size() - transmit.used;
        buffer_for_line(transmit, replies.substr(0, room));
        replies.remove_prefix(std::min(room, replies.size()));
    }
}

bool transmit_carrier_absent(LinuxDriverState& driver)
{
    LinuxPort& port = driver.port;
    if (port.state == PortState::hung_up)
        return true;
    if (port.state != PortState::open)
        return false;
    const bool ask =
        port.transmit.ask_line_next || ++port.transmit.calls_since_asked >= CALLS_BETWEEN_LINE_ASKS;
    bool absent = transmit_hang_up_known(driver);
    if (ask && !absent)
        absent = ask_line(port).carrier_absent;
    if (absent)
        transmit_discard(driver);
    return absent;
}

bool transmit_hang_up_known(const LinuxDriverState& driver)
{
    return driver.port.hung_up || wait_line_hung_up();
}

void transmit_discard(LinuxDriverState& driver)
{
    driver.port.transmit.used = 0;
}

void transmit_begin_wait(LinuxDriverState& driver)
{
    transmit_flush(driver);
    driver.port.transmit.ask_line_next = true;
}

} // namespace kestrel
