// The colours of the door's texts: the colour codes (0x03 and one code
// character) and the PC colour pairs they stand for, a pair's ANSI sequence,
// and the visible text without the codes.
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

// The SGR sequence for a PC colour pair, or empty without ANSI or out of range.
std::string ansi_colour_sequence(std::int16_t foreground, std::int16_t background);
// The text without its colour codes: each 0x03 removes itself and the byte
// after it.
std::string strip_colour_codes(std::string_view text);
// Blanks in front of text so its visible characters stand in the middle of
// the 80-column line.
std::string centre_text(std::string_view text);

} // namespace kestrel
