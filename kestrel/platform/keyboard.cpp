/*
 * Gathers the sysop's keys into one queue, from which callers take, peek at or search for them.
 * The keys come from an installed driver or, without one, from the console, whose bytes the key
 * decoder joins into whole keys. An unfinished sequence stays in the decoder between reads, so a
 * wait has to look again by the time keyboard_next_look gives, even if no further byte comes.
 * Driver, decoder and queue share one state, replaced as a whole on install and reset.
 */
#include "kestrel/platform/internal/keyboard.h"

#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/console.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include <poll.h>
#include <unistd.h>

namespace kestrel {

namespace {

// Bytes taken from the terminal in one read of a key.
constexpr std::size_t MAX_READ_BYTES = 4096;
constexpr unsigned char SCAN_CTRL_2 = 3; // the PC's NUL key

KeyboardState keyboard;

std::string sysop_plain_key(char byte)
{
    if (byte == '\x7f')
        return "\b"; // the terminal's Backspace is the PC's
    if (byte == '\0')
        return key_sequence_extended_key(SCAN_CTRL_2);
    return std::string(1, byte);
}

// Reads what the console has without waiting. A console that hung up is
// dropped.
std::string read_console_bytes()
{
    std::string bytes;
    char buffer[256];
    // The limit is checked before each read, so 4095 bytes can still grow by 256 to 4351; what is
    // left waits for the next call.
    while (bytes.size() < MAX_READ_BYTES) {
        const int fd = console_input_fd();
        if (fd < 0)
            break;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, 0);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            break;
        // Ready without POLLIN leaves only a hang-up or an error. Bytes sent before a hang-up
        // still show POLLIN, so they are read first.
        if ((ready.revents & POLLIN) == 0) {
            console_drop();
            break;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        console_drop(); // end of file or an error: the terminal is gone
        break;
    }
    return bytes;
}

// Everything the keyboard has now joins the keys not yet taken.
void read_waiting_keys()
{
    if (keyboard.driver != nullptr) {
        for (std::string key = keyboard.driver->read_key(); !key.empty();
             key = keyboard.driver->read_key())
            keyboard.keys.push_back(std::move(key));
        return;
    }
    const std::string bytes = read_console_bytes();
    const double now = clock_monotonic();
    if (bytes.empty())
        key_decoder_note_quiet(keyboard.decoder, now);
    std::vector<std::string> keys;
    key_decoder_receive(keyboard.decoder, SYSOP_KEYS, bytes, now, keys);
    // Expiring comes after receiving, so late bytes can still finish a held sequence: ESC [
    // followed by A after 60 ms is the Up key.
    key_decoder_expire(keyboard.decoder, SYSOP_KEYS, now, keys);
    for (std::string& key : keys)
        keyboard.keys.push_back(std::move(key));
}

} // namespace

const KeyPolicy SYSOP_KEYS = {sysop_plain_key, false, true};

bool keyboard_is_looked_at_each_pass()
{
    // A driver without a descriptor has nothing a poll could wake on, so it must be asked on a
    // timer.
    return keyboard.driver != nullptr && keyboard_input_fd() < 0;
}

double keyboard_next_read()
{
    if (keyboard_is_looked_at_each_pass())
        return clock_monotonic() + WAIT_PASS_MS / 1000.0;
    if (keyboard.driver == nullptr)
        return key_decoder_deadline(keyboard.decoder);
    // A driver's descriptor wakes the wait by itself, so no time is due.
    return std::numeric_limits<double>::infinity();
}

double keyboard_next_look()
{
    // Keys one read brought are each taken at once.
    return keyboard.keys.empty() ? keyboard_next_read() : clock_monotonic();
}

void keyboard_note_quiet(double at)
{
    key_decoder_note_quiet(keyboard.decoder, at);
}

void keyboard_install(const KeyboardDriver* driver)
{
    keyboard = KeyboardState{};
    keyboard.driver = driver;
}

void keyboard_reset()
{
    keyboard = KeyboardState{};
}

std::string keyboard_read_key()
{
    if (keyboard.keys.empty()) {
        // Takes a single key straight from the driver; read_waiting_keys would drain it into the
        // queue.
        if (keyboard.driver != nullptr)
            return keyboard.driver->read_key();
        read_waiting_keys();
    }
    if (keyboard.keys.empty())
        return {};
    std::string key = std::move(keyboard.keys.front());
    keyboard.keys.pop_front();
    return key;
}

void keyboard_offer_keys(bool (*take)(const std::string& key))
{
    read_waiting_keys();
    // The queue is emptied first, so keys that arrive during the offers stay apart. With 1, 2, 3
    // queued, 2 taken and 4 arriving meanwhile, 1, 3, 4 remain.
    std::deque<std::string> offered = std::exchange(keyboard.keys, {});
    std::deque<std::string> kept;
    for (; !offered.empty(); offered.pop_front()) {
        if (!take(offered.front()))
            kept.push_back(std::move(offered.front()));
    }
    // Keys read while they were offered come after them.
    keyboard.keys.insert(keyboard.keys.begin(), kept.begin(), kept.end());
}

std::string keyboard_peek_key()
{
    if (keyboard.keys.empty())
        read_waiting_keys();
    return keyboard.keys.empty() ? std::string() : keyboard.keys.front();
}

bool keyboard_holds(const std::string& key)
{
    // Reads even when keys are queued, unlike the peek, so a key just typed is found too.
    read_waiting_keys();
    return std::find(keyboard.keys.begin(), keyboard.keys.end(), key) != keyboard.keys.end();
}

const KeyboardState& keyboard_state()
{
    return keyboard;
}

int keyboard_input_fd()
{
    return keyboard.driver != nullptr ? keyboard.driver->input_fd() : console_input_fd();
}

} // namespace kestrel
