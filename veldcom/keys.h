// Keys from both sides, merged into one stream that never waits.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace kestrel {

constexpr int ERR_FUNCTION_KEY = 253;

// The local keyboard first; the caller's line only when the sysop typed
// nothing. Empty, one character, or NUL + scan code for an extended key.
std::string door_inkey();
// The caller's next key: a whole cursor, function or editing key sequence
// as NUL + scan code (the sysop's code for that key), any other byte as it
// came. A sequence begun is held until it ends or 50 ms pass without a byte.
std::string remote_read_key();
// Everything the caller has sent so far, bytes as they came.
std::string drain_remote_input();

// The rest of a wait's pass that found nothing: sleeps until deadline
// (monotonic seconds; NO_DEADLINE for none), the caller's time limit or a
// held key sequence's 50 ms, whichever comes first, or until input, a
// hang-up or a signal wakes it. Every wait loop of the library idles here.
void idle_until(double deadline);
constexpr double NO_DEADLINE = std::numeric_limits<double>::infinity();

// The sleeping wait for a door's own key loop, between two door_inkey calls
// that found nothing: hands pending output to the line, then blocks until a
// key from either side, a hang-up, a signal or max_ms, in the same pass as
// the library's own waits. A lost carrier or a request to end ends the door
// as carrier_check does.
void door_idle(int max_ms);

// Waits n seconds watching the carrier, reading and dropping keys.
void pause_seconds(std::int16_t seconds);

} // namespace kestrel
