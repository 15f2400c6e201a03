// What a test's own process has spent of the processor, to show a wait that
// spins.
#pragma once

// User and system time this process has used so far, in seconds.
double processor_seconds();
