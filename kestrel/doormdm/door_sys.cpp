/*
 * Fills the door context from DOOR.SYS. read_door_sys hands store_door_sys_line to the shared
 * reader, which calls it once for each line in file order; the line's number alone decides which
 * field it sets.
 */
#include "kestrel/doormdm/door_sys.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/drop_file.h"

#include <string>
#include <string_view>

namespace kestrel {

namespace {

// The highest case in the switch below; a shorter file fails on reading past its end.
constexpr int DOOR_SYS_LINES = 29;
constexpr std::size_t PORT_DIGIT_POSITION = 4;

// "COM2:" names the port by its fourth character alone, so COM10 reads as 1.
std::int16_t port_digit(std::string_view line)
{
    // Below three characters substr would throw, so a short line gives port 0.
    if (line.size() < PORT_DIGIT_POSITION)
        return 0;
    return line_int16(line.substr(PORT_DIGIT_POSITION - 1, 1));
}

void store_door_sys_line(int line_number, const std::string& line)
{
    switch (line_number) {
    case 1:
        door.com_port = port_digit(line);
        break;
    case 2:
        door.caller_baud = line_int32(line);
        break;
    case 4:
        door.node_number = line_int16(line);
        break;
    case 5:
        door.port_speed = line_int32(line);
        break;
    case 10:
        door.user_name = line;
        door.real_name = line;
        break;
    case 15:
        door.security_level = line_int16(line);
        break;
    // Already in seconds, so it is stored unscaled, unlike the minutes in DORINFOn.DEF.
    case 18:
        door.seconds_left = line_int32(line);
        break;
    case 20:
        // Only the exact "GR" means ANSI; NG, 7E and anything else keep the field.
        if (line == "GR")
            door.caller_ansi = FLAG_ON;
        break;
    case 21:
        door.screen_width = line_int16(line);
        break;
    case 28:
        door.upload_count = line_int16(line);
        break;
    case 29:
        door.download_count = line_int16(line);
        break;
    // Other lines are read only to keep the count right.
    default:
        break;
    }
}

} // namespace

void read_door_sys()
{
    read_drop_file(DOOR_SYS_NAME, DOOR_SYS_LINES, store_door_sys_line);
}

} // namespace kestrel
