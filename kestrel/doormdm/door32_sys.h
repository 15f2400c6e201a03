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

// Reads the 11 lines into the door context, and the line into line_value:
// --line= or KESTREL_LINE when set, whatever the comm type, else the
// line of comm type and handle; a comm type that names no line is reported
// and logged, and the door ends.
void read_door32_sys();

} // namespace kestrel
