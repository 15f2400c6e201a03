// The failures' state and the library's own ways to raise them.
#pragma once

#include "kestrel/platform/failures.h"

namespace kestrel {

// Maps an errno from a failed file operation to the run-time error a DOS
// program would have seen and throws it.
[[noreturn]] void raise_errno_failure(int saved_errno);

void set_current_error_number(int number);

// All the failures module keeps: the trap, and the failure it handles.
struct FailuresState {
    NumberedErrorTrap numbered_error_trap = nullptr;
    int error_being_handled = 0;
    bool operator==(const FailuresState&) const = default;
};

// No trap installed, no failure being handled.
void failures_reset();

// To read, for the reset's test.
const FailuresState& failures_state();

} // namespace kestrel
