// The local keyboard: one key at a time, never waiting.
//
// A key is empty (none waiting), one character, or two characters (NUL and
// the PC scan code of a function or cursor key). The real keyboard is the
// sysop console; tests install their own.
#pragma once

#include "kestrel/platform/key_sequences.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

struct KeyboardDriver {
    std::string (*read_key)(); // never waits
    int (*input_fd)();         // descriptor to wait on, or -1
};

std::string keyboard_read_key();
int keyboard_input_fd();

// Turns bytes the sysop's terminal sends into PC keys. Escape sequences of
// function and cursor keys become NUL + scan code, DEL becomes backspace; a
// lone ESC is the ESC key once no further byte came within 50 ms.
struct KeyTranslator {
    std::string pending; // bytes of a sequence not yet complete
    bool operator==(const KeyTranslator&) const = default;
};

// Feeds bytes in; returns the keys they complete, in order. Call with no
// bytes and escape_timed_out set once 50 ms passed without a byte, to let a
// lone ESC (or a sequence nobody knows) out.
std::vector<std::string> key_translate(KeyTranslator& translator, std::string_view bytes,
                                       bool escape_timed_out);

// All the keyboard keeps: which keyboard, and the console's bytes read but
// not yet a key and keys not yet taken.
struct KeyboardState {
    const KeyboardDriver* driver = nullptr; // nullptr: the console
    KeyTranslator translator;
    std::deque<std::string> keys;
    double last_byte_time = 0.0; // when the console's last bytes came
    bool operator==(const KeyboardState&) const = default;
};

void keyboard_install(const KeyboardDriver* driver); // nullptr: the console
// The console's keyboard with nothing half-read.
void keyboard_reset();
// To read, for the reset's test.
const KeyboardState& keyboard_state();

// When the keyboard must be looked at again though no byte came (monotonic
// seconds): a lone ESC becomes the ESC key 50 ms after it, and a keyboard
// installed without a descriptor to poll is looked at after every pass.
// Infinity while only a byte can bring a key.
double keyboard_next_look();

// The plain pause of whole seconds: reads nothing from the caller and tests
// no carrier; ends early when a local key arrives (the key is used up), and
// when the caller's line hangs up or the door is asked to end.
void keyboard_pause_seconds(int seconds);

} // namespace kestrel
