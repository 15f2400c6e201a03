// The two line editors: line_input, with a prompt, a guide line over the
// field, a set of accepted characters, an optional echo mask and a single-key
// mode for menu answers; and timed_line_input, with a time-out between keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// 89 characters: printable ASCII without the double quote, "/", "<", ">",
// "`" and "~".
constexpr const char* DEFAULT_INPUT_CHARS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890 ?.,';:][}{=+-_)(*&^%$#@!\\|";
constexpr std::int16_t SINGLE_KEY = -1;
// The working limit of a max_length of 0.
constexpr std::int16_t UNLIMITED_INPUT = 1024;
// The visible prompt, one blank and the field fit in this many columns.
constexpr std::int16_t LINE_INPUT_WIDTH = 78;

// Extra steps of each pass of the editor, for editors built on it in the
// layers above (which the library cannot call itself). Either may be null.
struct LineInputHooks {
    void (*after_poll)() = nullptr;      // right after every poll of the keys
    void (*on_accepted_key)() = nullptr; // a key that occurs in allowed, before it is used
};

// Reads a line (or one key when max_length is SINGLE_KEY) into result.
// max_length comes back reduced to fit the prompt into the line; allowed
// comes back completed with backspace and carriage return. A prompt that
// leaves no room for a field of n > 0 characters, or a max_length below
// SINGLE_KEY, is an illegal function call. With a lost carrier (trap on)
// result is left unchanged.
void line_input(std::string_view echo, std::string_view prompt, std::string& result,
                std::int16_t& max_length, std::string& allowed, const LineInputHooks& hooks = {});
// The same with max_length and allowed as inputs only (literals welcome):
// the line or key typed, empty when the editor returned early.
//   std::string name = line_input("", "Your name?", 30);
std::string line_input(std::string_view echo, std::string_view prompt, std::int16_t max_length,
                       std::string_view allowed = "", const LineInputHooks& hooks = {});

// Reads a line with up to timeout seconds between two keys: the line typed,
// or empty on a time-out or (trap on) a lost carrier. A max_length of 0
// comes back as UNLIMITED_INPUT; a negative one is unlimited too (up to
// UNLIMITED_INPUT) and comes back as it was.
std::string timed_line_input(std::string_view mask, std::int16_t timeout, std::int16_t& max_length);
// The same with max_length a value, never written back (a name of its own,
// so a variable never picks one form or the other by its type):
//   std::string pin = timed_line("*", 60, 8);
std::string timed_line(std::string_view mask, std::int16_t timeout, std::int16_t max_length);

// Capitals at the start of each word, small letters elsewhere, in place.
void proper_case(std::string& text);
// The same as a new text: proper_cased("mARA qUILL") gives "Mara Quill".
[[nodiscard]] std::string proper_cased(std::string_view text);

} // namespace kestrel
