// The failures' state and the library's own ways to raise them.
#pragma once

#include "kestrel/platform/failures.h"

#include <optional>

namespace kestrel {

// Maps an errno from a failed file operation to the run-time error a DOS
// program would have seen and throws it.
[[noreturn]] void raise_errno_failure(int saved_errno);

void set_current_error_number(int number);

// The end of the door (door_shutdown's DoorEnd with its exit status), thrown
// and kept: a door that catches it cannot go on, as every later output and
// wait throws it again (end_door_again_if_ended) and door_run ends with it.
[[noreturn]] void end_door(int exit_status);
// Nothing when the door has not ended.
void end_door_again_if_ended();

// All the failures module keeps: the trap, and the failure it handles.
struct FailuresState {
    NumberedErrorTrap numbered_error_trap = nullptr;
    int error_being_handled = 0;
    // The exit status once the door has ended.
    std::optional<int> end_status;
    bool operator==(const FailuresState&) const = default;
};

// No trap installed, no failure being handled, the door not ended.
void failures_reset();

// To read, for the reset's test.
const FailuresState& failures_state();

} // namespace kestrel
