// Every piece of state the library and its platform keep, back to the start
// of a run, in one call: the test fixtures make it between cases.
#pragma once

namespace kestrel {

// Hands back what is still open (files, the console, the caller's line)
// without door clean-up, then resets each module. Every module with state
// has its <prefix>_reset(), called from here.
void library_reset();

} // namespace kestrel
