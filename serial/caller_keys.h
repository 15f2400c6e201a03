// The caller's keys as the sysop's keyboard gives them: a whole cursor,
// function or editing key sequence from the caller's terminal becomes one
// two-character key, NUL and the PC scan code. Every other byte reaches the
// door as it came, in order: a raw NUL, DEL, a sequence that names no PC key
// (a cursor position report, ESC [ Z, mouse reports, paste markers) and ESC
// followed by anything else. Pure: bytes and the time they came in, keys out.
#pragma once

#include <string>
#include <vector>

namespace kestrel {

struct CallerKeyDecoder {
    std::string held;            // the start of a sequence, as it came
    double last_byte_time = 0.0; // when its last byte came (monotonic seconds)
    bool operator==(const CallerKeyDecoder&) const = default;
};

// Takes one byte that came at now; appends the keys it completes. Held bytes
// whose deadline passed before it are let out first.
void caller_keys_receive(CallerKeyDecoder& decoder, char byte, double now,
                         std::vector<std::string>& keys);

// When the held bytes are let out unless a byte comes first: 50 ms after
// the last of them. Infinity while nothing is held.
double caller_keys_deadline(const CallerKeyDecoder& decoder);

// At or past the deadline, lets the held bytes out as they came (a lone ESC
// is the ESC key); before it, does nothing.
void caller_keys_expire(CallerKeyDecoder& decoder, double now, std::vector<std::string>& keys);

// The held bytes, undecoded, for a reader of the caller's raw bytes.
std::string caller_keys_take_held(CallerKeyDecoder& decoder);

} // namespace kestrel
