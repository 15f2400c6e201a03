#include "kestrel/platform/random.h"

#include <bit>
#include <cstdint>
#include <random>

namespace kestrel {

namespace {

std::mt19937_64 generator;

double generator_uniform()
{
    // The top 53 bits fill a double's mantissa exactly: every value in [0, 1)
    // on a grid of 2^-53, never 1.
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

double (*uniform)() = generator_uniform;

} // namespace

void random_set_seed(double seed)
{
    // All the bits of the seed count, so two runs a fraction of a second
    // apart draw differently.
    generator.seed(std::bit_cast<std::uint64_t>(seed));
}

double random_uniform()
{
    return uniform();
}

void random_install(double (*installed)())
{
    uniform = installed != nullptr ? installed : generator_uniform;
}

void random_reset()
{
    random_install(nullptr);
    generator = std::mt19937_64{};
}

} // namespace kestrel
