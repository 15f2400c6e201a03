// Signals: SIGTERM and SIGINT ask the door to end at its next carrier check
// or wait pass; SIGHUP asks it to look at its descriptors; SIGPIPE is
// ignored, so a closed socket is a lost carrier and not a killed door.
#pragma once

void signals_install();
bool end_requested();
// True once after each SIGHUP (reading clears it).
bool take_hangup_signal();
// Drops requests not yet acted on; tests call it between cases.
void signals_forget_pending();
