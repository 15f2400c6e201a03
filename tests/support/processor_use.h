// What a test's own process has spent of the processor, to show a wait that
// spins.
#pragma once

namespace kestrel {

// User and system time this process has used so far, in seconds.
double processor_seconds();

} // namespace kestrel
