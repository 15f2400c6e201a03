// The calls of one run: each caller's door on its own node and line,
// kestrel-run as its callers (the user at his terminal, or a script's steps
// for each caller) and, when the script plays it, as each door's sysop at
// its console; recorded as the options ask.
#pragma once

#include "run/run_options.h"
#include "run/script.h"

namespace kestrel {

// kestrel-run's own exit statuses, as timeout(1) and the shell keep them.
constexpr int STATUS_TIMED_OUT = 124;
constexpr int STATUS_STEP_FAILED = 125;
// A door could not be started, or a record (--screen, --cast, --bytes ...)
// could not be written whole.
constexpr int STATUS_CANNOT_EXECUTE = 126;
constexpr int STATUS_NOT_FOUND = 127;

// Starts the script's callers (one for an interactive call, whose script is
// empty), plays the calls to their end and returns kestrel-run's exit
// status: the door's own when it ended by itself (the first caller's that
// is not 0), also when it ended before keys a step had for it (reported);
// 125 for any other failed step.
int run_calls(const RunOptions& options, const Script& script, bool interactive);

} // namespace kestrel
