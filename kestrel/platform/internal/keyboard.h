// The local keyboard: one key at a time, never waiting.
//
// A key is empty (none waiting), one character, or two characters (NUL and
// the PC scan code of a function or cursor key). The real keyboard is the
// sysop console; tests install their own.
#pragma once

#include "kestrel/platform/internal/key_decoder.h"
#include "kestrel/platform/internal/key_sequences.h"

#include <deque>
#include <string>

namespace kestrel {

struct KeyboardDriver {
    std::string (*read_key)(); // never waits
    int (*input_fd)();         // descriptor to wait on, or -1
};

// The sysop terminal's bytes as PC keys: DEL (the terminal's Backspace) is
// the PC's backspace 0x08, a raw NUL the PC's NUL key (NUL and scan code 3),
// and a sequence that names no key is dropped.
extern const KeyPolicy SYSOP_KEYS;

// All the keyboard keeps: which keyboard, and the console's bytes read but
// not yet a key and keys not yet taken.
struct KeyboardState {
    const KeyboardDriver* driver = nullptr; // nullptr: the console
    KeyDecoder decoder;
    std::deque<std::string> keys;
    bool operator==(const KeyboardState&) const = default;
};

void keyboard_install(const KeyboardDriver* driver); // nullptr: the console
// The console's keyboard with nothing half-read.
void keyboard_reset();
// To read, for the reset's test.
const KeyboardState& keyboard_state();

std::string keyboard_read_key();
int keyboard_input_fd();

// A keyboard installed without a descriptor (a test's): no descriptor wakes
// a wait for it, so a wait looks at it after every pass of WAIT_PASS_MS,
// the time passing on the installed clock.
bool keyboard_is_looked_at_each_pass();

// When the keyboard must be read again though no byte came (monotonic
// seconds): a lone ESC becomes the ESC key 50 ms after it, and a keyboard
// looked at each pass is looked at after this one. Infinity while only a
// byte can bring a key.
double keyboard_next_read();
// The same, or now while keys a read brought wait to be taken.
double keyboard_next_look();

// A wait's poll found no byte on the keyboard until at (monotonic seconds).
void keyboard_note_quiet(double at);

// Offers every key waiting, in order, to take; those it takes (true) leave
// the keyboard, the others stay for the door.
void keyboard_offer_keys(bool (*take)(const std::string& key));
// Whether key waits among the keys not yet taken.
bool keyboard_holds(const std::string& key);
// The next key, left for keyboard_read_key; empty when none waits.
std::string keyboard_peek_key();

} // namespace kestrel
