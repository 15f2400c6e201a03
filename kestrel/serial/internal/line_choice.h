// Which line stands behind a port: chosen from the command line, the
// environment and the line a drop file named.
#pragma once

#include "kestrel/serial/internal/line.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrel {

// The caller's line a drop file names (DOOR32.SYS: "telnet:N", "fd:N" or
// "stdio"), behind every port after --line= and KESTREL_LINE; empty names
// none. door_init sets it before every open.
void serial_name_line(const std::string& value);
const std::string& serial_named_line();

// What stands behind a port: --line= or KESTREL_LINE, then the line a drop
// file named (serial_name_line), then KESTREL_COM<n> for the number as given,
// then /dev/ttyS0-3 for COM1-COM4 by number or base address. Port 0 and any
// other port have nothing.
std::optional<std::string> line_value_for_port(std::int16_t port_number);

// The kind of line a value names: stdio, fd:N, telnet:N, tcp:HOST:PORT,
// else a device path.
const LineBackend& line_backend_for(const std::string& value);

// Why the line did not open, for the door's log ("Cannot connect to ..."),
// noted by the line that knows; empty when it opened or nothing says more
// than the failed write will. Each open starts without one.
void serial_note_line_failure(const std::string& why);
const std::string& serial_line_failure();

// All the line choice keeps.
struct LineChoiceState {
    std::string named_line;
    std::string line_failure;
    bool operator==(const LineChoiceState&) const = default;
};

// No line named.
void line_choice_reset();
// To read, for the reset's test.
const LineChoiceState& line_choice_state();

} // namespace kestrel
