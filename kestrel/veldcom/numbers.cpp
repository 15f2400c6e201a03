#include "kestrel/veldcom/numbers.h"

#include "kestrel/platform/internal/rounding.h"
#include "kestrel/veldcom/internal/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace kestrel {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t skip_digits(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_digit(text[at]))
        ++at;
    return at;
}

bool is_sign(std::string_view text, std::size_t at)
{
    return at < text.size() && (text[at] == '+' || text[at] == '-');
}

// Where an exponent at `at` ends, or `at` itself when there is none: E or D
// with an optional sign must be followed by a digit to count.
std::size_t exponent_end(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return at;
    const char mark = text[at];
    if (mark != 'E' && mark != 'e' && mark != 'D' && mark != 'd')
        return at;
    std::size_t digits = at + 1;
    if (is_sign(text, digits))
        ++digits;
    const std::size_t end = skip_digits(text, digits);
    return end > digits ? end : at;
}

// The exponent's value, saturated far beyond any double's range.
long exponent_value(std::string_view signed_digits)
{
    constexpr long FAR_BEYOND = 1'000'000;
    const bool negative = signed_digits.front() == '-';
    if (is_sign(signed_digits, 0))
        signed_digits.remove_prefix(1);
    long value = 0;
    for (char digit : signed_digits)
        value = std::min(value * 10 + (digit - '0'), FAR_BEYOND);
    return negative ? -value : value;
}

// Digits with an optional point, then an optional exponent (E or D, an
// optional sign, digits), rounded to the nearest double. The C library reads
// it as digits and a power of ten, the point moved into the power, so no
// locale's decimal point matters and nothing of C++'s locales or the maths
// library comes with it. Beyond a double's range it gives infinity above and
// zero below.
double unsigned_value(std::string_view mantissa, std::string_view exponent)
{
    long power = exponent.empty() ? 0 : exponent_value(exponent.substr(1)); // past the E or D
    std::string number;
    number.reserve(mantissa.size() + 16);
    const std::size_t point = mantissa.find('.');
    number.append(mantissa.substr(0, point));
    if (point != std::string_view::npos) {
        const std::string_view fraction = mantissa.substr(point + 1);
        number.append(fraction);
        power -= static_cast<long>(fraction.size());
    }
    number.append("e").append(std::to_string(power));
    return std::strtod(number.c_str(), nullptr);
}

// Digits with an optional point and more digits, then an optional exponent,
// from `at` on: where it ends and its value.
struct UnsignedNumber {
    bool has_digits = false;
    std::size_t end = 0;
    double value = 0.0;
};

UnsignedNumber unsigned_number_at(std::string_view text, std::size_t at)
{
    const std::size_t whole_end = skip_digits(text, at);
    std::size_t mantissa_end = whole_end;
    bool has_digits = whole_end > at;
    if (mantissa_end < text.size() && text[mantissa_end] == '.') {
        const std::size_t fraction_end = skip_digits(text, mantissa_end + 1);
        has_digits = has_digits || fraction_end > mantissa_end + 1;
        mantissa_end = fraction_end;
    }
    if (!has_digits)
        return {};
    const std::size_t end = exponent_end(text, mantissa_end);
    return {true, end,
            unsigned_value(text.substr(at, mantissa_end - at),
                           text.substr(mantissa_end, end - mantissa_end))};
}

template <typename Int> Int round_saturated(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = round_half_even(value);
    if (rounded >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(rounded);
}

} // namespace

double number_value(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (is_sign(text, at))
        ++at;
    const UnsignedNumber number = unsigned_number_at(text, at);
    if (!number.has_digits)
        return 0.0;
    return negative ? -number.value : number.value;
}

std::optional<double> whole_text_number(std::string_view text)
{
    const UnsignedNumber number = unsigned_number_at(text, 0);
    if (!number.has_digits || number.end != text.size())
        return std::nullopt;
    return number.value;
}

std::int16_t round_to_int16(double value)
{
    return round_saturated<std::int16_t>(value);
}

std::int32_t round_to_int32(double value)
{
    return round_saturated<std::int32_t>(value);
}

std::string signed_number_text(std::int32_t value)
{
    // A blank in the sign's place; the text fits a string's own room.
    char text[12] = {' '};
    char* end = std::to_chars(text + 1, text + sizeof text, value).ptr;
    return std::string(value < 0 ? text + 1 : text, end);
}

std::string int_text(std::int16_t value)
{
    return long_text(value);
}

std::string long_text(std::int32_t value)
{
    char text[LONG_TEXT_ROOM];
    return std::string(text, put_long_text(text, value));
}

char* put_long_text(char* at, std::int32_t value)
{
    // The signed text without its sign position (a negative number's minus
    // included): the magnitude's digits.
    const auto magnitude =
        static_cast<std::uint32_t>(value < 0 ? -static_cast<std::int64_t>(value) : value);
    return std::to_chars(at, at + LONG_TEXT_ROOM, magnitude).ptr;
}

} // namespace kestrel
