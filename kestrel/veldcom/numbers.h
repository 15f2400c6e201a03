// Numbers read from texts and written as texts: the drop files' numbers, the
// rounding to a field, and the decimal texts the door shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// The number at the start of text: blanks, an optional sign, digits with an
// optional point and more digits, an optional exponent (E or D). No digits
// give 0; "nan", "inf" and hexadecimal are not numbers.
double number_value(std::string_view text);

// Nearest, halves to even, saturated at the field's range.
std::int16_t round_to_int16(double value);
std::int32_t round_to_int32(double value);

// The signed decimal text: a blank where a minus would stand (" 7", "-7").
std::string signed_number_text(std::int32_t value);
// The decimal text without its sign position: 7 gives "7", -7 gives "7".
std::string int_text(std::int16_t value);
std::string long_text(std::int32_t value);

} // namespace kestrel
