// The one decoder of terminal key sequences, for the sysop's keyboard and
// the caller's line alike: bytes and the time they came in, PC keys out. A
// whole cursor, function or editing key sequence (key_sequences' table)
// becomes NUL and the scan code; a lone ESC is the ESC key once 50 ms passed
// from the read that found it alone and a later look found no further byte.
// Bytes a read finds waiting count as arriving in time, however late the
// read: how often the door reads never splits a key (only an Alt key needs
// its letter within the 50 ms). What becomes of every other byte is the
// side's policy. Pure: no clock, no reads.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

struct KeyPolicy {
    // A byte outside any sequence as its key.
    std::string (*plain_key)(char byte);
    // A sequence that names no key (unknown, broken off, run-away, or cut
    // short by the 50 ms): true, its bytes reach the door as they came, one
    // key each; false, it is dropped whole, a run-away one up to its end.
    bool unknown_as_they_came;
    // ESC and a letter within the 50 ms of a lone ESC: the PC's Alt key of
    // that letter (NUL and its scan code), as a terminal's Meta sends it.
    bool alt_letters;
};

struct KeyDecoder {
    // The start of a sequence; of a run-away one being dropped, its
    // introducer and a marker.
    std::string held;
    double last_arrival = 0.0; // when the last byte came (monotonic seconds)
    // When a look last found no byte waiting: bytes a read finds together
    // came within the 50 ms of each other only when this is as recent.
    double last_quiet_look = -std::numeric_limits<double>::infinity();
    bool operator==(const KeyDecoder&) const = default;
};

// Takes bytes a read found together at arrival; appends the keys they
// complete, in order. They continue whatever is held: only
// key_decoder_expire lets held bytes out.
void key_decoder_receive(KeyDecoder& decoder, const KeyPolicy& policy, std::string_view bytes,
                         double arrival, std::vector<std::string>& keys);

// A look found no byte waiting at that moment.
void key_decoder_note_quiet(KeyDecoder& decoder, double at);

// When the held bytes are let out unless a byte comes first: 50 ms after
// the last of them. Infinity while nothing is held.
double key_decoder_deadline(const KeyDecoder& decoder);

// At or past the deadline, lets the held bytes out (a lone ESC is the ESC
// key); before it, does nothing. A reader calls it after taking every byte
// waiting, so that none of them is cut off from what is held.
void key_decoder_expire(KeyDecoder& decoder, const KeyPolicy& policy, double now,
                        std::vector<std::string>& keys);

// The held bytes, undecoded, for a reader of the raw bytes; nothing stays.
std::string key_decoder_take_held(KeyDecoder& decoder);

} // namespace kestrel
