// The caller's line for the life of the door: opening it, watching its
// carrier, sending single characters, hanging up, and the one way out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrel {

constexpr std::array<std::int32_t, 9> ACCEPTED_LINE_RATES = {300,   1200,  2400,  4800,  9600,
                                                             19200, 38400, 57600, 115200};
constexpr int SEND_TRIES = 100;
constexpr int ERR_CARRIER_LOST = 255;
constexpr const char* LIBRARY_ID_SWITCH = "-VELD LIB";

// The line LIBRARY_ID_SWITCH shows: the library's name and version.
std::string library_banner();

void door_init();
[[noreturn]] void door_shutdown();

// -1 while the call may go on; 0 only after error 255 was raised (trap on)
// and the error trap let the door continue. Also where a pending SIGTERM or
// SIGINT ends the door.
std::int16_t carrier_check(std::int16_t trap);

void carrier_watch_off();
void carrier_watch_on();
void hang_up();

// Sends the first character of ch (cutting ch to it) with up to SEND_TRIES
// writes; all failing logs the failure and ends the door.
void remote_send_char(std::string& ch);

std::int16_t modem_status();

} // namespace kestrel
