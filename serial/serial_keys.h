// The caller's keys on the driver's receive side: bytes read from the line
// and decoded (serial/caller_keys) but not yet given out.
#pragma once

#include "kestrel/serial/caller_keys.h"

#include <deque>
#include <string>

namespace kestrel {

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

// All the module keeps: the decoder's held bytes and the keys decoded before
// them.
struct SerialKeysState {
    CallerKeyDecoder decoder;
    std::deque<std::string> keys; // older than what is held
    bool operator==(const SerialKeysState&) const = default;
};

void serial_keys_reset();
// To read, for the reset's test.
const SerialKeysState& serial_keys_state();

} // namespace kestrel
