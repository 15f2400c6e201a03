/*
 * Checks the seeded generator for repeatable, evenly spread draws, and that a replacement can be
 * installed and taken out again. The generator is shared state, so draws seeds it afresh before
 * taking values.
 */
#include "kestrel/platform/internal/random.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace kestrel;

namespace {

std::vector<double> draws(double seed, int count)
{
    random_set_seed(seed);
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n)
        values.push_back(random_uniform());
    return values;
}

TEST(RandomTest, TheSameSeedDrawsTheSameAndNearbySeedsDiffer)
{
    EXPECT_EQ(draws(36000.25, 20), draws(36000.25, 20));
    // Two runs a fraction of a second apart are seeded differently.
    EXPECT_NE(draws(36000.25, 20), draws(36000.5, 20));
    EXPECT_NE(draws(36000.25, 20), draws(36001.25, 20));
}

TEST(RandomTest, DrawsAreUniformInTheHalfOpenUnitInterval)
{
    constexpr int COUNT = 100000;
    std::array<int, 10> tenths{};
    double sum = 0.0;
    for (double value : draws(43210.125, COUNT)) {
        // Both bounds must hold before the index below: 0.37 counts in tenth 3, but 1.0 would
        // index 10, past the array.
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        sum += value;
        ++tenths[static_cast<std::size_t>(value * 10)];
    }
    EXPECT_NEAR(sum / COUNT, 0.5, 0.01);
    for (int count : tenths)
        EXPECT_NEAR(count, COUNT / 10.0, COUNT / 100.0);
}

TEST(RandomTest, AnInstalledGeneratorDrawsUntilTheRealOneIsRestored)
{
    const std::vector<double> real = draws(1.0, 3);
    random_install([] { return 0.75; });
    EXPECT_EQ(random_uniform(), 0.75);
    random_install(nullptr);
    // draws reseeds, so the real generator repeats its sequence from the start whatever was drawn
    // in between.
    EXPECT_EQ(draws(1.0, 3), real);
}

} // namespace
