#include "kestrel/platform/internal/rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace kestrel;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The same double bit for bit: a zero's sign and NaN count.
void expect_same(double got, double want, const char* what, double value)
{
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
        << what << "(" << value << ") gave " << got << ", the C library " << want;
}

// Against the C maths library itself, which the door no longer links: the
// halves, the steps either side of them, the edge where every double is
// whole (2^52, 2^53), zeros and their signs, the smallest and largest
// doubles, the infinities and NaN.
void expect_as_the_c_library(double value)
{
    expect_same(round_down(value), std::floor(value), "round_down", value);
    expect_same(round_up(value), std::ceil(value), "round_up", value);
    expect_same(round_half_even(value), std::nearbyint(value), "round_half_even", value);
    expect_same(round_half_away(value), std::round(value), "round_half_away", value);
}

TEST(Rounding, AsTheCLibraryAtTheEdges)
{
    const double two52 = 0x1.0p52;
    const double two53 = 0x1.0p53;
    std::vector<double> edges = {
        0.0,
        0.5,
        1.0,
        1.5,
        2.5,
        3.5,
        0.25,
        0.75,
        1e-300,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        std::nextafter(0.5, 0.0),
        std::nextafter(0.5, 1.0),
        std::nextafter(1.5, 1.0),
        std::nextafter(1.5, 2.0),
        std::nextafter(1.0, 0.0),
        2147483647.5,
        2147483648.5,
        32767.5,
        32768.5,
        86399.5,
        86399.4999999,
        two52 - 0.5,
        two52 - 1.5,
        std::nextafter(two52, 0.0),
        two52,
        two52 + 1,
        two53 - 1,
        two53,
        two53 + 2,
        9.2233720368547758e18,
        1e300,
        std::numeric_limits<double>::max(),
        INF,
    };
    for (const double edge : std::vector<double>(edges))
        edges.push_back(-edge);
    edges.push_back(NaN);
    for (const double value : edges)
        expect_as_the_c_library(value);
}

TEST(Rounding, AsTheCLibraryOverManyValues)
{
    std::mt19937_64 draw(20270104);
    std::uniform_real_distribution<double> around_zero(-1e6, 1e6);
    for (int i = 0; i < 20000; ++i) {
        const double value = around_zero(draw);
        expect_as_the_c_library(value);
        // Halves and whole numbers, where the rules differ.
        expect_as_the_c_library(std::floor(value) + 0.5);
        expect_as_the_c_library(std::floor(value));
    }
}

} // namespace
