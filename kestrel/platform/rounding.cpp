#include "kestrel/platform/internal/rounding.h"

#include <cmath>
#include <cstdint>

namespace kestrel {

namespace {

// From 2^52 on every double is whole; below it a 64-bit integer holds the
// whole part exactly, so cutting through one is exact.
constexpr double ALL_WHOLE = 0x1.0p52;

bool whole_already(double value)
{
    // Also true for NaN and the infinities, which stay as they are.
    return !(value > -ALL_WHOLE && value < ALL_WHOLE);
}

// Towards zero.
double cut(double value)
{
    return static_cast<double>(static_cast<std::int64_t>(value));
}

// A zero result keeps the sign of the value, as the library's functions do.
double signed_like(double whole, double value)
{
    return whole == 0.0 ? std::copysign(0.0, value) : whole;
}

// The cut value one step further from zero when the part cut off (exact:
// below 2^52 it is the value's own fraction bits) is over a half, or is a
// half and the rule takes it.
double round_half(double value, bool half_steps(double cut_value))
{
    if (whole_already(value))
        return value;
    const double whole = cut(value);
    const double away = value < 0 ? -1.0 : 1.0;
    const double part = (value - whole) * away;
    if (part > 0.5 || (part == 0.5 && half_steps(whole)))
        return whole + away;
    return signed_like(whole, value);
}

bool odd(double whole)
{
    return (static_cast<std::int64_t>(whole) & 1) != 0;
}

bool always(double)
{
    return true;
}

} // namespace

double round_down(double value)
{
    if (whole_already(value))
        return value;
    const double whole = cut(value);
    return signed_like(whole > value ? whole - 1.0 : whole, value);
}

double round_up(double value)
{
    if (whole_already(value))
        return value;
    const double whole = cut(value);
    return signed_like(whole < value ? whole + 1.0 : whole, value);
}

double round_half_even(double value)
{
    return round_half(value, odd);
}

double round_half_away(double value)
{
    return round_half(value, always);
}

} // namespace kestrel
