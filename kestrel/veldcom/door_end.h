// The ways the door ends: the one shutdown every ending goes through, and the
// end of a call whose caller hung up.
#pragma once

namespace kestrel {

// Closes the port and every file, hands back what the process holds and
// ends the door (DoorEnd, status 0).
[[noreturn]] void door_shutdown();

} // namespace kestrel
