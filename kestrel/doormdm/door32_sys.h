// DOOR32.SYS, the drop file of the boards that hand a door its caller as a
// socket or on standard input/output (Synchronet, Mystic, ENiGMA, WWIV 5).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

constexpr const char* DOOR32_SYS_NAME = "DOOR32.SYS";

// Line 1 of DOOR32.SYS.
enum Door32CommType : std::int16_t {
    DOOR32_LOCAL = 0,
    DOOR32_SERIAL = 1,
    DOOR32_TELNET = 2,
};

// The caller's line lines 1 and 2 name, as written: "stdio" for comm type 1
// or 2 with handle -1, else "telnet:" (2) or "fd:" (1) and the handle, which
// the line checks when it opens (a whole number, a descriptor the door was
// handed). Comm type 0 (local; WWIV 5 writes it for its telnet callers too)
// with a handle that is a connected socket the door was handed is that
// socket, "telnet:N"; with any other handle it is "" (a local run). nullopt
// for a comm type other than 0, 1 or 2.
std::optional<std::string> door32_line_value(std::string_view comm_type, std::string_view handle);

// Reads the 11 lines into the door context, and the line into line_value:
// --line= or KESTREL_LINE when set, whatever the comm type, else the
// line of comm type and handle; a comm type that names no line is reported
// and logged, and the door ends.
void read_door32_sys();

} // namespace kestrel
