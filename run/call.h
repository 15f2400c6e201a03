// One call: the door on its line, kestrel-run as its caller (the user at
// his terminal, or a script), recorded as the options ask.
#pragma once

#include "run/caller_line.h"
#include "run/recordings.h"
#include "run/run_options.h"
#include "run/script.h"

namespace kestrel {

// kestrel-run's own exit statuses, as timeout(1) keeps them.
constexpr int STATUS_TIMED_OUT = 124;
constexpr int STATUS_STEP_FAILED = 125;
// The door could not be started, or a record (--screen, --cast, --bytes)
// could not be written whole.
constexpr int STATUS_CANNOT_EXECUTE = 126;

// Plays the call to its end and returns kestrel-run's exit status (the
// door's own when it ended by itself, a step it cut short reported); the
// door has been started on line. script is empty for an interactive call.
int play_call(const RunOptions& options, CallerLine& line, DoorChild& door, Recordings& recordings,
              const Script& script, bool interactive);

} // namespace kestrel
