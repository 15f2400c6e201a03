#include "kestrel/veldcom/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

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

// The power of ten just above the mantissa's first significant digit: 3 for
// 123.4, -2 for 0.001 (0 when every digit is 0).
long decimal_order(std::string_view mantissa)
{
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos)
        return 0;
    if (first < point)
        return static_cast<long>(point - first);
    return -static_cast<long>(first - point - 1);
}

// Digits with an optional point, then an optional exponent (E or D, an
// optional sign, digits), rounded to the nearest double in any locale.
// Beyond a double's range the value is infinity above it and zero below it;
// such numbers lie hundreds of powers of ten from 1, so the order of the
// first significant digit tells which.
double unsigned_value(std::string_view mantissa, std::string_view exponent)
{
    std::string number(mantissa);
    long power = 0;
    if (!exponent.empty()) {
        const std::string_view signed_digits = exponent.substr(1); // past the E or D
        number.append("e").append(signed_digits);
        power = exponent_value(signed_digits);
    }
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return decimal_order(mantissa) + power > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return value;
}

template <typename Int> Int round_saturated(double value)
{
    if (std::isnan(value))
        return 0;
    double rounded = std::floor(value);
    const double fraction = value - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0))
        rounded += 1.0;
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
    const std::size_t mantissa_start = at;
    const std::size_t whole_end = skip_digits(text, at);
    std::size_t mantissa_end = whole_end;
    bool has_digits = whole_end > at;
    if (mantissa_end < text.size() && text[mantissa_end] == '.') {
        const std::size_t fraction_end = skip_digits(text, mantissa_end + 1);
        has_digits = has_digits || fraction_end > mantissa_end + 1;
        mantissa_end = fraction_end;
    }
    if (!has_digits)
        return 0.0;
    const std::size_t end = exponent_end(text, mantissa_end);
    const double magnitude =
        unsigned_value(text.substr(mantissa_start, mantissa_end - mantissa_start),
                       text.substr(mantissa_end, end - mantissa_end));
    return negative ? -magnitude : magnitude;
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
    return (value < 0 ? "" : " ") + std::to_string(value);
}

std::string int_text(std::int16_t value)
{
    return long_text(value);
}

std::string long_text(std::int32_t value)
{
    return signed_number_text(value).substr(1);
}

} // namespace kestrel
