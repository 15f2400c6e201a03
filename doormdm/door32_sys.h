// DOOR32.SYS, the drop file of the boards that hand a door its caller as a
// socket or on standard input/output (Synchronet, Mystic, ENiGMA, WWIV 5).
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

constexpr const char* DOOR32_SYS_NAME = "DOOR32.SYS";

// Line 1 of DOOR32.SYS.
enum Door32CommType : std::int16_t {
    DOOR32_LOCAL = 0,
    DOOR32_SERIAL = 1,
    DOOR32_TELNET = 2,
};

// The caller's line a comm type and handle name: "telnet:N" for telnet and
// "fd:N" for serial with a handle of 0 or more, "stdio" for either with a
// negative handle (-1). Local (comm type 0, as WWIV 5 writes for its telnet
// callers) with a handle that is a connected socket in the door is that
// socket, "telnet:N". Empty (a local run) for anything else.
std::string door32_line_value(std::int16_t comm_type, std::int32_t handle);

// Reads the 11 lines into the door context, and the line into line_value:
// --line= or KESTREL_LINE when set, whatever the comm type, else the
// line of comm type and handle.
void read_door32_sys();

} // namespace kestrel
