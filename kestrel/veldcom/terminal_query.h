// What the door knows of the caller's terminal.
#pragma once

#include <cstdint>

namespace kestrel {

// The rows of the caller's screen, for a pause after each screenful: what
// the terminal answered, else what the drop file says, else 24.
int caller_screen_rows();

} // namespace kestrel
