// Colours by name. The colour codes of COLOUR_CODE_TABLE, each the whole code
// (COLOUR_CODE and its character) to put into a text door_print shows:
//
//   door_print(COLOUR_YELLOW + "Your name?" + COLOUR_GREY);
//
// and the PC's sixteen text colours, for draw_box and ColourPair.
#pragma once

#include "kestrel/veldcom/colour_codes.h"

#include <cstdint>
#include <string>

namespace kestrel {

// On black unless named otherwise; "white" is the PC's bright white.
inline const std::string COLOUR_GREY{COLOUR_CODE, '0'}; // the default
// The braces make a text of two characters; parentheses would pick the count constructor and give
// three copies of '1'.
inline const std::string COLOUR_BRIGHT_CYAN{COLOUR_CODE, '1'};
inline const std::string COLOUR_YELLOW{COLOUR_CODE, '2'};
inline const std::string COLOUR_MAGENTA{COLOUR_CODE, '3'};
inline const std::string COLOUR_WHITE_ON_BLUE{COLOUR_CODE, '4'};
inline const std::string COLOUR_GREEN{COLOUR_CODE, '5'};
// Table entry 6 is {28, 0}: bright red 12 plus 16 for blinking.
inline const std::string COLOUR_BLINKING_BRIGHT_RED{COLOUR_CODE, '6'};
inline const std::string COLOUR_BLUE{COLOUR_CODE, '7'};
inline const std::string COLOUR_WHITE{COLOUR_CODE, '8'};
inline const std::string COLOUR_BRIGHT_GREEN{COLOUR_CODE, '9'};
// Letters go on where the digits end: colour_code_value makes 'A' 65 - 48 - 7 = 10, the entry {14,
// 1}.
inline const std::string COLOUR_YELLOW_ON_BLUE{COLOUR_CODE, 'A'};
inline const std::string COLOUR_BRIGHT_MAGENTA_ON_BLUE{COLOUR_CODE, 'B'};
inline const std::string COLOUR_BRIGHT_CYAN_ON_BLUE{COLOUR_CODE, 'C'};
inline const std::string COLOUR_GREY_ON_BLUE{COLOUR_CODE, 'D'};
inline const std::string COLOUR_YELLOW_ON_GREEN{COLOUR_CODE, 'E'};
inline const std::string COLOUR_WHITE_ON_GREEN{COLOUR_CODE, 'F'};
inline const std::string COLOUR_WHITE_ON_CYAN{COLOUR_CODE, 'G'};
inline const std::string COLOUR_YELLOW_ON_CYAN{COLOUR_CODE, 'H'};
inline const std::string COLOUR_BLACK_ON_CYAN{COLOUR_CODE, 'I'};
inline const std::string COLOUR_WHITE_ON_RED{COLOUR_CODE, 'J'};
inline const std::string COLOUR_YELLOW_ON_RED{COLOUR_CODE, 'K'};
inline const std::string COLOUR_BRIGHT_CYAN_ON_RED{COLOUR_CODE, 'L'};
inline const std::string COLOUR_BRIGHT_GREEN_ON_RED{COLOUR_CODE, 'M'};
inline const std::string COLOUR_WHITE_ON_MAGENTA{COLOUR_CODE, 'N'};
inline const std::string COLOUR_YELLOW_ON_MAGENTA{COLOUR_CODE, 'O'};
inline const std::string COLOUR_BLACK_ON_MAGENTA{COLOUR_CODE, 'P'};
inline const std::string COLOUR_BLACK_ON_BROWN{COLOUR_CODE, 'Q'};
inline const std::string COLOUR_BRIGHT_CYAN_ON_BROWN{COLOUR_CODE, 'R'};
inline const std::string COLOUR_YELLOW_ON_BROWN{COLOUR_CODE, 'S'};
inline const std::string COLOUR_WHITE_ON_BROWN{COLOUR_CODE, 'T'};
// Entry 30, {0, 7}, is one of the pairs special_params answers: it goes out as reverse video,
// "0;7", not from the colour tables.
inline const std::string COLOUR_BLACK_ON_GREY{COLOUR_CODE, 'U'};
inline const std::string COLOUR_BLUE_ON_GREY{COLOUR_CODE, 'V'};
inline const std::string COLOUR_YELLOW_ON_GREY{COLOUR_CODE, 'W'};
inline const std::string COLOUR_WHITE_ON_GREY{COLOUR_CODE, 'X'};
// Foreground 23 is 7 + 16, so it misses the special case for plain grey and is sent as 0;5;37;40.
inline const std::string COLOUR_BLINKING_GREY{COLOUR_CODE, 'Y'};
inline const std::string COLOUR_BLINKING_YELLOW{COLOUR_CODE, 'Z'};
// '[' follows 'Z' in ASCII: 91 - 48 - 7 = 36, the last of the 37 entries. A code beyond it shows
// the default pair.
inline const std::string COLOUR_BLINKING_WHITE{COLOUR_CODE, '['};

// The PC's text colours: foregrounds 0-15 (PC_BLINK added: blinking),
// backgrounds 0-7.
constexpr std::int16_t PC_BLACK = 0;
// These are PC numbers, not ANSI ones: blue 1 is sent as 34 and red 4 as 31.
constexpr std::int16_t PC_BLUE = 1;
constexpr std::int16_t PC_GREEN = 2;
constexpr std::int16_t PC_CYAN = 3;
constexpr std::int16_t PC_RED = 4;
constexpr std::int16_t PC_MAGENTA = 5;
constexpr std::int16_t PC_BROWN = 6;
// The highest value that is also a background; with a larger one ansi_colour_sequence returns an
// empty text.
constexpr std::int16_t PC_GREY = 7;
// From here on a colour is one of the first eight plus 8, sent as that colour with "1;" in front:
// 8 on black gives 0;1;30;40.
constexpr std::int16_t PC_DARK_GREY = 8;
constexpr std::int16_t PC_BRIGHT_BLUE = 9;
constexpr std::int16_t PC_BRIGHT_GREEN = 10;
constexpr std::int16_t PC_BRIGHT_CYAN = 11;
constexpr std::int16_t PC_BRIGHT_RED = 12;
constexpr std::int16_t PC_BRIGHT_MAGENTA = 13;
constexpr std::int16_t PC_YELLOW = 14;
constexpr std::int16_t PC_WHITE = 15;
// Added to a foreground only: PC_YELLOW + PC_BLINK is 30, and white gives 31, the top of the
// range.
constexpr std::int16_t PC_BLINK = 16;

} // namespace kestrel
