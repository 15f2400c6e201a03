// The caller's line over the life of the door: opened (or the door runs
// locally) at the start, hung up when the door says so. The ends are in
// door_end.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrel {

constexpr std::array<std::int32_t, 9> ACCEPTED_LINE_RATES = {300,   1200,  2400,  4800,  9600,
                                                             19200, 38400, 57600, 115200};
constexpr const char* LIBRARY_ID_SWITCH = "-VELD LIB";

// Opens the caller's line by the context's settings (door_run calls it):
// local when there is no caller, a refused rate logged.
void door_init();
// Hangs the caller up on every line: a socket shut down, standard
// input/output handed back (the door ends, the board keeps its caller), a
// device without modem lines closed; then DTR dropped and raised twice, a
// second apart, which hangs up a modem. The carrier test in the first pause
// ends the door as a lost carrier; with the watch off the door goes on after
// three seconds, nothing it writes reaching the caller.
void hang_up();

} // namespace kestrel
