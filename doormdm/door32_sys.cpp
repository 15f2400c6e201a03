/*
 * Reads DOOR32.SYS into the shared door context and works out which line the caller is on.
 * read_drop_file hands each line to store_door32_line, which puts most values straight into door
 * but holds the comm type and handle back in a Door32Line. Only after the last line does
 * door32_line_value turn that pair into the text for door.line_value.
 */
#include "kestrel/doormdm/door32_sys.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/drop_file.h"
#include "kestrel/platform/process.h"
#include "kestrel/serial/serial.h"
#include "kestrel/veldcom/numbers.h"

#include <string>

namespace kestrel {

namespace {

constexpr int DOOR32_SYS_LINES = 11;
constexpr double SECONDS_PER_MINUTE = 60.0;

// Lines 1 and 2 decide the line once the file is read.
struct Door32Line {
    std::int16_t comm_type = DOOR32_LOCAL;
    std::int32_t handle = -1;
};

void store_door32_line(int line_number, const std::string& line, Door32Line& named)
{
    switch (line_number) {
    case 1:
        named.comm_type = line_int16(line);
        break;
    case 2:
        named.handle = line_int32(line);
        break;
    case 3:
        door.caller_baud = line_int32(line);
        break;
    case 6:
        door.real_name = line;
        break;
    case 7:
        door.user_name = line;
        break;
    case 8:
        door.security_level = line_int16(line);
        break;
    case 9:
        door.seconds_left = round_to_int32(number_value(line) * SECONDS_PER_MINUTE);
        break;
    case 10:
        // 0 is ASCII; 1 ANSI, and the higher emulations (AVATAR, RIP) speak ANSI too.
        door.caller_ansi = line_int16(line) >= 1 ? FLAG_ON : FLAG_OFF;
        break;
    case 11:
        door.node_number = line_int16(line);
        break;
    default:
        break; // 4 the board's software, 5 the user's record number
    }
}

} // namespace

std::string door32_line_value(std::int16_t comm_type, std::int32_t handle)
{
    // Tested before the comm types below, since a local type would otherwise always end as an
    // empty line.
    if (comm_type == DOOR32_LOCAL && serial_is_connected_socket(handle))
        return "telnet:" + std::to_string(handle);
    if (comm_type != DOOR32_SERIAL && comm_type != DOOR32_TELNET)
        return "";
    if (handle < 0)
        return "stdio";
    return (comm_type == DOOR32_TELNET ? "telnet:" : "fd:") + std::to_string(handle);
}

void read_door32_sys()
{
    Door32Line named;
    read_drop_file(DOOR32_SYS_NAME, DOOR32_SYS_LINES,
                   [&named](int line_number, const std::string& line) {
                       store_door32_line(line_number, line, named);
                   });
    // A line named for the process wins. The argument of value_or is evaluated either way, so the
    // socket test can run even when its answer is not used.
    door.line_value =
        process_named_line().value_or(door32_line_value(named.comm_type, named.handle));
}

} // namespace kestrel
