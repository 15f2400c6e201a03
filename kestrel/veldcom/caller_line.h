// The caller's line while the door runs: watching its carrier, sending
// single characters, the modem's status.
#pragma once

#include "kestrel/doormdm/door_context.h"

#include <cstdint>
#include <string>

namespace kestrel {

constexpr int SEND_TRIES = 100;
// Numbered error: the caller is gone (with trap_events on).
constexpr int ERR_CARRIER_LOST = 255;

// -1 while the call may go on; 0 only after error 255 was raised (trap on)
// and the error trap let the door continue. Also where a pending SIGTERM or
// SIGINT ends the door.
std::int16_t carrier_check(Flag trap);

// Around a part that must not be cut short: a hang-up meanwhile ends the
// door (or raises 255) once the watch is on again.
void carrier_watch_off();
void carrier_watch_on();

// Sends the first character of ch (cutting ch to it) with up to SEND_TRIES
// writes; all failing logs the failure and ends the door. Bytes that are not
// in a variable go with remote_send("\a").
void remote_send_char(std::string& ch);

// The line's modem status bits, as the serial driver reports them.
std::int16_t modem_status();

} // namespace kestrel
