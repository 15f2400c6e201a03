// The door server: one thread, one poll over the listeners, the callers and
// the signals; each caller from the board's handshake to the door's end.
#pragma once

#include <string>

namespace kestrel {

// Runs until SIGTERM or SIGINT; answers the exit status (0 after a clean
// stop, 1 when it could not start).
int run_server(const std::string& config_path);

} // namespace kestrel
