// Signals: SIGTERM and SIGINT ask the door to end at its next carrier check
// or wait pass; SIGHUP asks it to look at its terminals (see wait.h);
// SIGPIPE is ignored, so a closed socket is a lost carrier and not a killed
// door, and SIGXFSZ, so a write past the file size limit fails as on a full
// disk.
#pragma once

namespace kestrel {

// Installs the handlers and unblocks the three signals, whatever mask the
// door was started with.
void signals_install();
bool signals_end_requested();
// True once after each SIGHUP (reading clears it).
bool signals_take_hangup();

// Readable once one of the signals came (-1 before signals_install): the
// wait polls it so that no signal can slip in just before it blocks.
int signals_wake_fd();
void signals_clear_wake();

// Drops requests not yet acted on (the handlers and the wake-up pipe stay).
void signals_reset();

} // namespace kestrel
