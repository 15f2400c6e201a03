// The random generator: uniform values in [0, 1), seeded once per run.
#pragma once

namespace kestrel {

void random_set_seed(double seed);
double random_uniform();

// Tests replace the generator to pick what it draws; nullptr restores it.
void random_install(double (*uniform)());

// The generator restored and back at its default seed.
void random_reset();

} // namespace kestrel
