// The escape sequences terminals send for function, cursor and editing keys
// (VT100, VT220, xterm, rxvt, the Linux console, SyncTERM), read as the PC
// keyboard's extended keys: NUL and the scan code. One table for the sysop's
// keyboard and the caller's line, so a key gives one code on both sides.
#pragma once

#include "kestrel/platform/scan_codes.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel {

constexpr char KEY_ESC = '\x1b';
// A lone ESC is the ESC key once no further byte came within this time.
constexpr int ESCAPE_TIMEOUT_MS = 50;
constexpr double ESCAPE_TIMEOUT_SECONDS = ESCAPE_TIMEOUT_MS / 1000.0;
// No key sequence is this long; one that grows past it is a run-away.
constexpr std::size_t MAX_KEY_SEQUENCE_BYTES = 32;

// NUL and the scan code.
std::string key_sequence_extended_key(unsigned char scan_code);

// The PC's Alt keys of the letters the sysop's keys use.
constexpr unsigned char SCAN_ALT_C = 46;
constexpr unsigned char SCAN_ALT_D = 32;
constexpr unsigned char SCAN_ALT_H = 35;
constexpr unsigned char SCAN_ALT_S = 31;
constexpr unsigned char SCAN_ALT_U = 22;

// The scan code of Alt and a letter, either case; 0 for any other byte.
unsigned char alt_letter_scan_code(char letter);

enum class KeySequence {
    incomplete,     // more bytes needed
    complete,       // a whole sequence; key says which, empty when it names none
    not_a_sequence, // ESC and a byte that starts none
    broken,         // the last byte is one no sequence may hold
    overlong,       // past MAX_KEY_SEQUENCE_BYTES without an end
};

struct KeySequenceParse {
    KeySequence kind;
    std::string key; // NUL + scan code, or empty
};

// Reads bytes that begin with ESC and hold no complete sequence before their
// last byte. A cursor position report (ESC [ row ; column R), mouse reports,
// paste markers and other sequences no key sends are complete with no key.
KeySequenceParse key_sequence_parse(std::string_view sequence);

} // namespace kestrel
