/*
 * Checks the conversions between text and numbers against tables of inputs and exact results. Text
 * is read into a double, a double is rounded into 16 and 32 bits, and integers are turned back
 * into text. The comparisons allow no tolerance, and the table checks print their input on failure
 * because the rows have no names.
 */
#include "kestrel/veldcom/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace kestrel;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
// NaN is unequal even to itself, so it can serve as an input here but not as an expected value;
// infinity can be both.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Reading stops at the first byte that does not fit, and an exponent without digits is left out:
// 1E+ is 1, and 7E 2 is 7 because of the blank. D works like E, so 25d-1 is 2.5. The words nan and
// inf and the hex form 0x1A give 0, where strtod would accept them.
TEST(NumberValueTest, ReadsTheNumberAtTheStartOfTheText)
{
    struct Case {
        const char* text;
        double value;
    };
    const std::vector<Case> cases = {
        {"42", 42},       {"  3540.00", 3540}, {"-7", -7},     {"+7", 7},
        {".5", 0.5},      {"5.", 5},           {"-0.5", -0.5}, {"1.5E3", 1500},
        {"1.5e+3", 1500}, {"2D2", 200},        {"25d-1", 2.5}, {"1E", 1},
        {"1E+", 1},       {"1e-", 1},          {"7E 2", 7},    {"12abc", 12},
        {"1 2", 1},       {"3,5", 3},          {"1.2.3", 1.2}, {"90.75\r", 90.75},
        {"", 0},          {"   ", 0},          {"abc", 0},     {"-", 0},
        {".", 0},         {"-.", 0},           {"- 5", 0},     {"E5", 0},
        {"nan", 0},       {"inf", 0},          {"-inf", 0},    {"infinity", 0},
        {"0x1A", 0},      {"1e-999", 0},       {"1e999", INF}, {"-1e999", -INF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number_value(c.text), c.value) << '"' << c.text << '"';
}

// At and beyond a double's range: the digits and the exponent together tell
// too large (infinity) from too small (zero).
TEST(NumberValueTest, NumbersAtTheEdgesOfADoublesRange)
{
    struct Case {
        std::string text;
        double value;
    };
    // The exponent alone decides nothing: 0.01e310 is 1e308 and fits, 1000e306 is 1e309 and does
    // not. 100e-326 is 1e-324, less than half the smallest double, hence 0. With 400 zeros after
    // the point the 1 is worth 1e-401, and e400 brings it back to 0.1.
    const std::vector<Case> cases = {
        {"0.01e310", 1e308},
        {"1000e306", INF},
        {"100e-326", 0},
        {"5e-324", std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1e99999999999999999999", INF},
        {"-1d-99999999999999999999", 0},
        {std::string(400, '9'), INF},
        {"0." + std::string(400, '0') + "1e400", 0.1},
        {"-0." + std::string(400, '0') + "1", 0},
    };
    // Minus zero equals zero here, so the rows expecting 0 do not tell which sign the zero has.
    for (const Case& c : cases)
        EXPECT_EQ(number_value(c.text), c.value) << '"' << c.text << '"';
}

// Rounding comes before the range check: 32767.5 becomes 32768, which 32 bits hold and 16 bits cut
// to 32767, while -32768.5 goes to the even -32768 and just fits. NaN gives 0.
TEST(RoundingTest, NearestWithHalvesToEvenSaturatingAtTheFieldsRange)
{
    struct Case {
        double value;
        std::int16_t as_int16;
        std::int32_t as_int32;
    };
    constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
    const std::vector<Case> cases = {
        {2.5, 2, 2},
        {3.5, 4, 4},
        {-2.5, -2, -2},
        {-3.5, -4, -4},
        {-0.5, 0, 0},
        {0.4999999, 0, 0},
        {0.5000001, 1, 1},
        {1.5, 2, 2},
        {32767.4, 32767, 32767},
        {32767.5, 32767, 32768},
        {40000, 32767, 40000},
        {-32768.5, -32768, -32768},
        {-40000, -32768, -40000},
        {2147483647.5, 32767, MAX32},
        {3e9, 32767, MAX32},
        {-3e9, -32768, MIN32},
        {INF, 32767, MAX32},
        {-INF, -32768, MIN32},
        {NaN, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(round_to_int16(c.value), c.as_int16) << c.value;
        EXPECT_EQ(round_to_int32(c.value), c.as_int32) << c.value;
    }
}

TEST(NumberTextTest, TextsDropTheSignPosition)
{
    // The lowest value is the edge case: 32768 has no place in 16 bits, so its digits cannot come
    // from negating it in its own type.
    const std::vector<std::pair<std::int16_t, std::string>> shorts = {
        {42, "42"}, {7, "7"}, {0, "0"}, {-7, "7"}, {32767, "32767"}, {-32768, "32768"}};
    for (const auto& [value, text] : shorts)
        EXPECT_EQ(int_text(value), text) << value;
    const std::vector<std::pair<std::int32_t, std::string>> longs = {
        {0, "0"},
        {38400, "38400"},
        {-1, "1"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "2147483648"}};
    for (const auto& [value, text] : longs)
        EXPECT_EQ(long_text(value), text) << value;
    // Here the sign position is kept: a blank for a positive number, a minus for a negative one.
    EXPECT_EQ(signed_number_text(53), " 53");
    EXPECT_EQ(signed_number_text(-53), "-53");
}

} // namespace
