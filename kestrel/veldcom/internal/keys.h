// The wait every loop of the library idles in.
#pragma once

#include "kestrel/veldcom/keys.h"

namespace kestrel {

// The rest of a wait's pass that found nothing: keeps the wait rules (the
// time and idle limits, their warning and the status notes), then sleeps
// until deadline (monotonic seconds; NO_DEADLINE for none), what the rules
// have due or a held key sequence's 50 ms, whichever comes first, or until
// input, a hang-up or a signal wakes it. Every wait loop of the library idles
// here.
void idle_until(double deadline);

constexpr double NO_DEADLINE = std::numeric_limits<double>::infinity();

// The sysop's keys while the caller's line takes no output, for the wait for
// it: Alt-H, Alt-U, Alt-D and Alt-S act at once; Alt-C waits until the caller
// reads again, saying so on the status line; other keys wait for the door.
// Inside a chat, true once the sysop's ESC waits: the output gives up.
bool take_keys_while_output_waits();

} // namespace kestrel
