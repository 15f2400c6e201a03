// The random generator: uniform values in [0, 1), seeded once per run.
#pragma once

#include <random>

namespace kestrel {

void random_set_seed(double seed);
double random_uniform();

// Tests replace the generator to pick what it draws; nullptr restores it.
void random_install(double (*uniform)());

// All the random module keeps: its generator, and the one a test put in its
// place.
struct RandomState {
    std::mt19937_64 generator;
    double (*installed)() = nullptr; // nullptr: the generator
    bool operator==(const RandomState&) const = default;
};

// The generator restored and back at its default seed.
void random_reset();
// To read, for the reset's test.
const RandomState& random_state();

} // namespace kestrel
