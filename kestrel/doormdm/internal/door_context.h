// The door context's reset.
#pragma once

#include "kestrel/doormdm/door_context.h"

namespace kestrel {

// Back to the start values (all zero or empty, the idle limit its default).
void door_context_reset();

} // namespace kestrel
