// Whole numbers from doubles, exact as the C maths library's floor, ceil,
// nearbyint and lround, without linking it: the door needs nothing else of
// it, and leaving it out spares every door its pages.
#pragma once

namespace kestrel {

// The largest whole number not above value (floor).
double round_down(double value);
// The smallest whole number not below value (ceil).
double round_up(double value);
// The nearest whole number, halves to the even one (nearbyint, as the door
// never changes the rounding mode).
double round_half_even(double value);
// The nearest whole number, halves away from zero (lround's rule).
double round_half_away(double value);

} // namespace kestrel
