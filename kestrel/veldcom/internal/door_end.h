// The ending of a call whose caller hung up.
#pragma once

#include "kestrel/veldcom/door_end.h"

namespace kestrel {

// The caller is gone: the sysop is told on the local screen, the caller
// cannot be; then door_shutdown.
[[noreturn]] void end_on_carrier_loss();

} // namespace kestrel
