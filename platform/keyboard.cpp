#include "platform/keyboard.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "platform/wait.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <deque>
#include <optional>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr char ESC = '\x1b';
constexpr int ESCAPE_TIMEOUT_MS = 50;
constexpr double ESCAPE_TIMEOUT_SECONDS = ESCAPE_TIMEOUT_MS / 1000.0;
// No key sequence is this long; a run-away one is thrown away.
constexpr std::size_t MAX_SEQUENCE_BYTES = 32;
constexpr char OVERLONG_MARKER = '<';
// Bytes taken from the terminal in one read of a key.
constexpr std::size_t MAX_READ_BYTES = 4096;
constexpr unsigned char SCAN_CTRL_2 = 3; // the PC's NUL key

const KeyboardDriver* installed_driver = nullptr;

// The console keyboard: bytes read but not yet a key, and keys not yet taken.
struct ConsoleKeys {
    KeyTranslator translator;
    std::deque<std::string> keys;
    double last_byte_time = 0.0;
};

ConsoleKeys console_keys;

std::string extended_key(unsigned char scan_code)
{
    return std::string{'\0', static_cast<char>(scan_code)};
}

enum class Parse {
    incomplete,     // more bytes needed
    complete,       // a whole sequence; key says which, empty when unknown
    not_a_sequence, // ESC and a byte that starts none: the ESC key, then the byte
    broken,         // a byte no sequence may hold: the sequence is dropped, the byte stays
};

struct ParseResult {
    Parse parse;
    std::string key;
};

bool is_parameter_or_intermediate(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x3F;
}

bool is_final_byte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

std::optional<unsigned char> scan_code_of_letter(char letter)
{
    switch (letter) {
    case 'A':
        return SCAN_UP;
    case 'B':
        return SCAN_DOWN;
    case 'C':
        return SCAN_RIGHT;
    case 'D':
        return SCAN_LEFT;
    case 'H':
        return SCAN_HOME;
    case 'F':
        return SCAN_END;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return static_cast<unsigned char>(SCAN_F1 + (letter - 'P'));
    default:
        return std::nullopt;
    }
}

// ESC [ n ~ as VT220 and xterm number their editing and function keys.
std::optional<unsigned char> scan_code_of_number(int number)
{
    switch (number) {
    case 1:
    case 7:
        return SCAN_HOME;
    case 2:
        return SCAN_INSERT;
    case 3:
        return SCAN_DELETE;
    case 4:
    case 8:
        return SCAN_END;
    case 5:
        return SCAN_PAGE_UP;
    case 6:
        return SCAN_PAGE_DOWN;
    case 23:
        return SCAN_F11;
    case 24:
        return SCAN_F12;
    default:
        break;
    }
    if (number >= 11 && number <= 15)
        return static_cast<unsigned char>(SCAN_F1 + (number - 11));
    if (number >= 17 && number <= 21)
        return static_cast<unsigned char>(SCAN_F1 + 5 + (number - 17));
    return std::nullopt;
}

std::string key_of(std::optional<unsigned char> scan_code)
{
    return scan_code ? extended_key(*scan_code) : std::string();
}

// The key of a finished "ESC [ digits final"; modifiers after ";" (as in
// ESC [1;5A for Ctrl-Up) do not change the key.
std::string control_sequence_key(std::string_view parameters, char final_byte)
{
    if (final_byte != '~')
        return key_of(scan_code_of_letter(final_byte));
    int number = 0;
    for (char digit : parameters.substr(0, parameters.find(';')))
        number = std::min(999, number * 10 + (digit - '0'));
    return key_of(scan_code_of_number(number));
}

// After "ESC [" or "ESC O": parameters, then a final byte.
ParseResult parse_sequence_body(std::string_view sequence, bool control_sequence)
{
    for (std::size_t index = 2; index < sequence.size(); ++index) {
        const auto byte = static_cast<unsigned char>(sequence[index]);
        if (is_parameter_or_intermediate(byte))
            continue;
        if (!is_final_byte(byte))
            return {Parse::broken, {}};
        std::string_view parameters = sequence.substr(2, index - 2);
        if (parameters.find_first_not_of("0123456789;") != std::string_view::npos)
            return {Parse::complete, {}}; // private forms (mouse reports and the like) are no keys
        if (control_sequence)
            return {Parse::complete, control_sequence_key(parameters, sequence[index])};
        return {Parse::complete, key_of(scan_code_of_letter(sequence[index]))};
    }
    return {Parse::incomplete, {}};
}

ParseResult parse_sequence(std::string_view sequence)
{
    if (sequence.size() < 2)
        return {Parse::incomplete, {}};
    if (sequence[1] != '[' && sequence[1] != 'O')
        return {Parse::not_a_sequence, {}};
    // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
    if (sequence[1] == '[' && sequence.size() >= 3 && sequence[2] == '[') {
        if (sequence.size() < 4)
            return {Parse::incomplete, {}};
        const char letter = sequence[3];
        if (letter >= 'A' && letter <= 'E')
            return {Parse::complete,
                    extended_key(static_cast<unsigned char>(SCAN_F1 + (letter - 'A')))};
        return {Parse::complete, {}};
    }
    return parse_sequence_body(sequence, sequence[1] == '[');
}

std::string plain_key(char byte)
{
    if (byte == '\x7f')
        return "\b"; // the terminal's Backspace is the PC's
    if (byte == '\0')
        return extended_key(SCAN_CTRL_2);
    return std::string(1, byte);
}

void translate_byte(KeyTranslator& translator, char byte, std::vector<std::string>& keys)
{
    if (translator.pending.empty()) {
        if (byte == ESC)
            translator.pending.push_back(byte);
        else
            keys.push_back(plain_key(byte));
        return;
    }
    translator.pending.push_back(byte);
    // An overlong sequence is cut to its introducer and a marker no key has,
    // so the rest of it is still swallowed.
    if (translator.pending.size() > MAX_SEQUENCE_BYTES)
        translator.pending = translator.pending.substr(0, 2) + OVERLONG_MARKER;
    ParseResult result = parse_sequence(translator.pending);
    switch (result.parse) {
    case Parse::incomplete:
        return;
    case Parse::complete:
        translator.pending.clear();
        if (!result.key.empty())
            keys.push_back(result.key);
        return;
    case Parse::not_a_sequence:
        translator.pending.clear();
        keys.push_back(std::string(1, ESC));
        translate_byte(translator, byte, keys);
        return;
    case Parse::broken:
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
    const bool timed_out = bytes.empty() && !console_keys.translator.pending.empty() &&
                           now - console_keys.last_byte_time >= ESCAPE_TIMEOUT_SECONDS;
    if (!bytes.empty())
        console_keys.last_byte_time = now;
    if (!bytes.empty() || timed_out) {
        for (std::string& key : key_translate(console_keys.translator, bytes, timed_out))
            console_keys.keys.push_back(std::move(key));
    }
    if (console_keys.keys.empty())
        return {};
    std::string key = std::move(console_keys.keys.front());
    console_keys.keys.pop_front();
    return key;
}

// Lets up to max_ms pass unless a local key comes first; while a lone ESC
// waits, no longer than it takes to become the ESC key.
void wait_for_local_key(int max_ms)
{
    if (installed_driver != nullptr && keyboard_input_fd() < 0) {
        // A keyboard with nothing to poll is looked at again after each
        // pass; time passes on the installed clock.
        clock_idle(std::min(max_ms, WAIT_PASS_MS));
        return;
    }
    if (installed_driver == nullptr && !console_keys.translator.pending.empty())
        max_ms = std::min(max_ms, ESCAPE_TIMEOUT_MS);
    wait_for_keyboard(max_ms);
}

} // namespace

void keyboard_install(const KeyboardDriver* driver)
{
    installed_driver = driver;
    console_keys = ConsoleKeys{};
}

std::string keyboard_read_key()
{
    return installed_driver != nullptr ? installed_driver->read_key() : console_read_key();
}

int keyboard_input_fd()
{
    return installed_driver != nullptr ? installed_driver->input_fd() : console_input_fd();
}

std::vector<std::string> key_translate(KeyTranslator& translator, std::string_view bytes,
                                       bool escape_timed_out)
{
    std::vector<std::string> keys;
    // The wait came before these bytes: a lone ESC is the ESC key, an
    // unfinished sequence nobody will finish is dropped.
    if (escape_timed_out && !translator.pending.empty()) {
        if (translator.pending.size() == 1)
            keys.push_back(std::string(1, ESC));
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
