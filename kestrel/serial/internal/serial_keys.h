// The caller's keys on the driver's receive side: bytes read from the line,
// decoded by the keyboards' one decoder (platform/key_decoder) and not yet
// given out.
#pragma once

#include "kestrel/platform/internal/key_decoder.h"
#include "kestrel/serial/internal/cursor_report.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

// The caller's bytes as keys: a whole cursor, function or editing key
// sequence becomes NUL and the PC scan code; every other byte reaches the
// door as it came, in order: a raw NUL, DEL, a sequence that names no PC key
// (a cursor position report, ESC [ Z, mouse reports, paste markers) and ESC
// followed by anything else.
extern const KeyPolicy CALLER_KEYS;

// The caller's next key: a whole cursor, function or editing key sequence as
// NUL + scan code, any other byte as it came; empty when none is complete. A
// sequence begun is held until it ends or 50 ms pass without a byte.
std::string serial_read_key();
// True while keys already read from the line wait to be given out.
bool serial_key_waiting();
// The monotonic time at which a held sequence is let out (a lone ESC becomes
// the ESC key), for waits to wake then; infinity when nothing is held.
double serial_key_deadline();
// The keys not yet given out and the held bytes, as they came, for a reader
// of the caller's raw bytes; nothing stays behind.
std::string serial_take_unread();

// Keys given back to be read again before any other (keys a reader took
// while it looked for something else), in their order.
void serial_give_back_keys(const std::vector<std::string>& keys);

// The door asked the caller's terminal for its cursor position: until the
// answer (ESC [ row ; column R) comes, however late, it is taken out of the
// caller's bytes and kept for serial_take_cursor_report, never given as
// keys; the start of one that stops short is dropped 50 ms after its last
// byte. Each call owes one more answer.
void serial_expect_cursor_report();
// The oldest answer come and not yet taken.
std::optional<CursorReport> serial_take_cursor_report();

// All the module keeps: the decoder's held bytes and the keys decoded before
// them.
struct SerialKeysState {
    KeyDecoder decoder;
    std::deque<std::string> keys;     // older than what is held
    int reports_owed = 0;             // cursor position reports asked for, not come
    std::string report_held;          // the start of one, as it came so far
    double report_arrival = 0.0;      // when its last byte came (monotonic seconds)
    std::deque<CursorReport> reports; // come, not yet taken
    bool operator==(const SerialKeysState&) const = default;
};

void serial_keys_reset();
// To read, for the reset's test.
const SerialKeysState& serial_keys_state();

} // namespace kestrel
