// The limits' own steps, for the library's waits.
#pragma once

#include "kestrel/doormdm/status_line.h"

namespace kestrel {

// time_limit_end less the clock now, rounded: what check_time_limit keeps in
// seconds_left.
std::int32_t seconds_until_time_limit();

// The idle limit's ending: numbered error 254 with trap_events on (a trap
// that returns lets the door go on), otherwise the time's ending in its own
// words, "Idle Has EXPIRED".
void expire_idle_caller();

// Every wait of the library from now on keeps the idle limit (counted from
// now) and, when time_limit, the caller's time limit, each with its ending
// here, and redraws the status line for what the waits show on its right end
// (the idle warning's seconds, a sysop key's note).
void keep_limits_in_waits(bool time_limit);

} // namespace kestrel
