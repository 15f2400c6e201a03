// Signals: SIGTERM and SIGINT ask the door to end at its next carrier check
// or wait pass; SIGHUP asks it to look at its terminals (see wait.h);
// SIGPIPE is ignored, so a closed socket is a lost carrier and not a killed
// door, and SIGXFSZ, so a write past the file size limit fails as on a full
// disk.
#pragma once

#include <array>
#include <csignal>

namespace kestrel {

// Installs the handlers and unblocks the three signals, whatever mask the
// door was started with.
void signals_install();
bool signals_end_requested();
// True once after each SIGHUP (reading clears it).
bool signals_take_hangup();
// A SIGHUP not yet taken, left for whoever decides whose it was.
bool signals_hangup_pending();

// Readable once one of the signals came (-1 before signals_install): the
// wait polls it so that no signal can slip in just before it blocks.
int signals_wake_fd();
void signals_clear_wake();

// All the signals module keeps; the handlers write the requests.
struct SignalsState {
    volatile std::sig_atomic_t end_signalled = 0;
    volatile std::sig_atomic_t hangup_signalled = 0;
    // Each signal also puts a byte into this pipe, so a wait that polls its
    // reading end wakes even for a signal that came just before the poll.
    std::array<int, 2> wake_pipe = {-1, -1};
    bool operator==(const SignalsState&) const = default;
};

// Drops requests not yet acted on and closes the wake-up pipe; the handlers
// stay, writing no byte until signals_install opens a pipe again.
void signals_reset();
// To read, for the reset's test.
const SignalsState& signals_state();

} // namespace kestrel
