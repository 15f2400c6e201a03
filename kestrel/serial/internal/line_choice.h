// Which line stands behind a port: chosen from the command line, the
// environment and the line a drop file named.
#pragma once

#include "kestrel/serial/internal/line.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Opens the line behind a port (line_value_for_port) into line: the kind
// that opened it, or nullptr when the port has none or it did not open
// (serial_line_failure says why where it can). A value that names no kind
// of line (stdio, fd:N, telnet:N, tcp:HOST:PORT, a device path holding a /)
// is refused, and so is a COM port's own device that no setting named unless
// it is a modem with its carrier up: nothing is written to it.
const LineBackend* line_open_for_port(Line& line, std::int16_t port_number);

// Every line the run may open before the drop file is read: the one --line=
// or KESTREL_LINE names, else each KESTREL_COM<n> and the COM ports' own
// devices.
std::vector<std::string> serial_possible_lines();

// Why the line did not open, for the door's log ("Cannot connect to ..."),
// noted by the line that knows; empty when it opened or nothing says more
// than the failed write will. Each open starts without one.
void serial_note_line_failure(const std::string& why);
const std::string& serial_line_failure();

// All the line choice keeps.
struct LineChoiceState {
    std::string named_line;
    std::string line_failure;
    // The devices of COM1-COM4 when no setting names the line.
    std::array<std::string, 4> com_devices = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2",
                                              "/dev/ttyS3"};
    bool operator==(const LineChoiceState&) const = default;
};

// No line named.
void line_choice_reset();
// Other devices in the COM ports' place, for tests: never the machine's own.
void line_choice_set_com_devices(const std::array<std::string, 4>& devices);
// To read, for the reset's test.
const LineChoiceState& line_choice_state();

} // namespace kestrel
