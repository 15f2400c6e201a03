#include "kestrel/platform/keyboard.h"

#include "kestrel/platform/clock.h"
#include "kestrel/platform/console.h"
#include "kestrel/platform/signals.h"
#include "kestrel/platform/wait.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include <poll.h>
#include <unistd.h>

namespace kestrel {

namespace {

constexpr char OVERLONG_MARKER = '<';
// Bytes taken from the terminal in one read of a key.
constexpr std::size_t MAX_READ_BYTES = 4096;
constexpr unsigned char SCAN_CTRL_2 = 3; // the PC's NUL key

KeyboardState keyboard;

std::string plain_key(char byte)
{
    if (byte == '\x7f')
        return "\b"; // the terminal's Backspace is the PC's
    if (byte == '\0')
        return key_sequence_extended_key(SCAN_CTRL_2);
    return std::string(1, byte);
}

void translate_byte(KeyTranslator& translator, char byte, std::vector<std::string>& keys)
{
    if (translator.pending.empty()) {
        if (byte == KEY_ESC)
            translator.pending.push_back(byte);
        else
            keys.push_back(plain_key(byte));
        return;
    }
    translator.pending.push_back(byte);
    KeySequenceParse result = key_sequence_parse(translator.pending);
    switch (result.kind) {
    case KeySequence::incomplete:
        return;
    case KeySequence::overlong:
        // Cut to its introducer and a marker no key has, so the rest of it
        // is still swallowed.
        translator.pending = translator.pending.substr(0, 2) + OVERLONG_MARKER;
        return;
    case KeySequence::complete:
        translator.pending.clear();
        if (!result.key.empty())
            keys.push_back(result.key);
        return;
    case KeySequence::not_a_sequence:
        translator.pending.clear();
        keys.push_back(std::string(1, KEY_ESC));
        translate_byte(translator, byte, keys);
        return;
    case KeySequence::broken:
        // The sequence is dropped, the byte stays.
        translator.pending.clear();
        translate_byte(translator, byte, keys);
        return;
    }
}

// Reads what the console has without waiting. A console that hung up is
// dropped.
std::string read_console_bytes()
{
    std::string bytes;
    char buffer[256];
    // Checked before each read of up to 256 bytes, so the result can reach 4095 + 256 = 4351
    // bytes; the rest waits for the next call.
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
        // A hang-up or error with nothing left to read; while POLLIN is set as well, the remaining
        // bytes are read first.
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

std::string console_read_key()
{
    const std::string bytes = read_console_bytes();
    const double now = clock_monotonic();
    const bool timed_out = bytes.empty() && !keyboard.translator.pending.empty() &&
                           now - keyboard.last_byte_time >= ESCAPE_TIMEOUT_SECONDS;
    if (!bytes.empty())
        keyboard.last_byte_time = now;
    if (!bytes.empty() || timed_out) {
        for (std::string& key : key_translate(keyboard.translator, bytes, timed_out))
            keyboard.keys.push_back(std::move(key));
    }
    if (keyboard.keys.empty())
        return {};
    std::string key = std::move(keyboard.keys.front());
    keyboard.keys.pop_front();
    return key;
}

// Lets up to max_ms pass unless a local key comes first; while a lone ESC
// waits, no longer than it takes to become the ESC key.
void wait_for_local_key(int max_ms)
{
    if (keyboard.driver != nullptr && keyboard_input_fd() < 0) {
        // A keyboard with nothing to poll is looked at again after each
        // pass; time passes on the installed clock.
        clock_idle(std::min(max_ms, WAIT_PASS_MS));
        return;
    }
    if (keyboard.driver == nullptr && !keyboard.translator.pending.empty())
        max_ms = std::min(max_ms, ESCAPE_TIMEOUT_MS);
    wait_for_keyboard(max_ms);
}

} // namespace

double keyboard_next_look()
{
    if (keyboard.driver != nullptr && keyboard_input_fd() < 0)
        return clock_monotonic() + WAIT_PASS_MS / 1000.0;
    if (keyboard.driver == nullptr && !keyboard.translator.pending.empty())
        return keyboard.last_byte_time + ESCAPE_TIMEOUT_SECONDS;
    return std::numeric_limits<double>::infinity();
}

void keyboard_install(const KeyboardDriver* driver)
{
    // The fresh state also discards held bytes and queued keys, so none reach the next keyboard.
    keyboard = KeyboardState{};
    keyboard.driver = driver;
}

void keyboard_reset()
{
    keyboard = KeyboardState{};
}

std::string keyboard_read_key()
{
    return keyboard.driver != nullptr ? keyboard.driver->read_key() : console_read_key();
}

const KeyboardState& keyboard_state()
{
    return keyboard;
}

int keyboard_input_fd()
{
    return keyboard.driver != nullptr ? keyboard.driver->input_fd() : console_input_fd();
}

std::vector<std::string> key_translate(KeyTranslator& translator, std::string_view bytes,
                                       bool escape_timed_out)
{
    std::vector<std::string> keys;
    // The wait came before these bytes: a lone ESC is the ESC key, an
    // unfinished sequence nobody will finish is dropped.
    if (escape_timed_out && !translator.pending.empty()) {
        if (translator.pending.size() == 1)
            keys.push_back(std::string(1, KEY_ESC));
        translator.pending.clear();
    }
    for (char byte : bytes)
        translate_byte(translator, byte, keys);
    return keys;
}

void keyboard_pause_seconds(int seconds)
{
    const double deadline = clock_monotonic() + seconds;
    // A request to end, or a caller who hung up, is acted on by whoever
    // paused, not slept through.
    while (keyboard_read_key().empty() && !signals_end_requested() && !wait_line_hung_up()) {
        const double left = deadline - clock_monotonic();
        if (left <= 0)
            return;
        wait_for_local_key(static_cast<int>(std::ceil(left * 1000.0)));
    }
}

} // namespace kestrel
