// Small services over the output pipeline: boxes, erasing and rainbow text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

constexpr std::int16_t RAINBOW_FIRST = 9;
constexpr std::int16_t RAINBOW_LAST = 15;

// A double-line box in the PC colours given, for ANSI callers only (nothing
// without ANSI); bottom and right lie one past its edges, so (3, 10, 9, 70)
// draws rows 3-8 and columns 10-69. Ends with a line end in the default colour.
void draw_box(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
              std::int16_t foreground, std::int16_t background);
// Rubs out count characters left of the cursor on both sides.
void erase_back(std::int16_t count);
// text for ANSI callers with every character in the next bright colour
// (RAINBOW_FIRST-RAINBOW_LAST) from foreground on; the next colour comes back
// in foreground. Nothing without ANSI.
void door_print_rainbow(std::string_view text, std::int16_t& foreground, std::int16_t background);
// The same from a first colour that is not written back (a name of its own,
// so a variable never picks one form or the other by its type):
//   door_print_rainbow_from("Welcome!", PC_BRIGHT_BLUE, PC_BLACK);
void door_print_rainbow_from(std::string_view text, std::int16_t first_colour,
                             std::int16_t background);

} // namespace kestrel
