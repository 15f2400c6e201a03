// Everything shown goes out through here: the local screen first, then the
// caller, with each colour code (0x03 and one code character) turned into a
// local colour change and an ANSI sequence.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

struct ColourPair {
    std::int16_t foreground; // 0-31, 16 and up blinking
    std::int16_t background; // 0-7
};

constexpr char COLOUR_CODE = '\x03';
constexpr ColourPair DEFAULT_COLOUR_PAIR = {7, 0};

// Values 1-36 (index 0 is the default pair).
extern const std::array<ColourPair, 37> COLOUR_CODE_TABLE;

// The colour value of a code character: '0'-'9' 0-9, 'A'-'Z' 10-35, '[' 36.
int colour_code_value(unsigned char code);
ColourPair colour_pair_for(int value);

void door_print(std::string_view text);
void print_direct(std::string_view text);
void print_console(std::string_view text);
void apply_colour_direct(int value);
void apply_colour_console(int value);
// The colour change of the direct method for a pair, with ANSI on: the
// sequence to the caller (unless local), then the local colour.
void apply_colour_pair_direct(ColourPair pair);
void door_newline();
// n line ends when n > 1, one otherwise.
void door_newlines(std::int16_t count);
void door_beep();
void remote_send(std::string_view text);
void local_echo(std::string_view text);

} // namespace kestrel
