// The signals the server acts on (SIGTERM and SIGINT stop, SIGHUP reloads,
// SIGCHLD a door ended) as bytes on a pipe its poll watches. The handlers
// leave the signal mask alone, so the doors start with nothing blocked.
#pragma once

#include <vector>

namespace kestrel {

// Installs the handlers; answers the descriptor to poll for reading.
int watch_signals();
// The signals that arrived since the last call, in order.
std::vector<int> arrived_signals();

} // namespace kestrel
