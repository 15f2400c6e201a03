#include "kestrel/platform/internal/random.h"

#include <bit>
#include <cstdint>
#include <random>

namespace kestrel {

namespace {

RandomState randomness;

double generator_uniform()
{
    // The top 53 bits fill a double's mantissa exactly: every value in [0, 1)
    // on a grid of 2^-53, never 1.
    return static_cast<double>(randomness.generator() >> 11) * 0x1.0p-53;
}

} // namespace

void random_set_seed(double seed)
{
    // All the bits of the seed count, so two runs a fraction of a second
    // apart draw differently.
    randomness.generator.seed(std::bit_cast<std::uint64_t>(seed));
}

double random_uniform()
{
    return randomness.installed != nullptr ? randomness.installed() : generator_uniform();
}

void random_install(double (*installed)())
{
    randomness.installed = installed;
}

void random_reset()
{
    randomness = RandomState{};
}

const RandomState& random_state()
{
    return randomness;
}

} // namespace kestrel
