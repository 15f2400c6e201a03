#include "kestrel/doormdm/dorinfo.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/dorinfo.h"
#include "kestrel/doormdm/internal/drop_file.h"
#include "kestrel/veldcom/numbers.h"

#include <string_view>

namespace kestrel {

namespace {

constexpr int DORINFO_LINES = 12;
constexpr std::size_t PORT_NUMBER_POSITION = 4;
constexpr double SECONDS_PER_MINUTE = 60.0;

// "COM1" names the port by everything from its fourth character, so COM10 is 10.
std::int16_t port_number_from(std::string_view line)
{
    if (line.size() < PORT_NUMBER_POSITION)
        return 0;
    return line_int16(line.substr(PORT_NUMBER_POSITION - 1));
}

// "2400 BAUD,N,8,1": the rate is the text before the first blank, so a
// leading blank gives 0. Some boards write the rate alone ("38400"); then the
// whole line is the rate.
std::int32_t rate_from(std::string_view line)
{
    return line_int32(line.substr(0, line.find(' ')));
}

// first_name holds line 2 or 7 until its last name, line 3 or 8, arrives.
void store_dorinfo_line(int line_number, const std::string& line, std::string& first_name)
{
    switch (line_number) {
    case 1:
        door.bbs_name = line;
        break;
    case 2:
    case 7:
        first_name = line;
        break;
    case 3:
        door.sysop_name = first_name + " " + line;
        break;
    case 4:
        door.com_port = port_number_from(line);
        break;
    case 5:
        door.caller_baud = rate_from(line);
        break;
    case 8:
        door.user_name = first_name + " " + line;
        break;
    case 10:
        door.caller_ansi = line_int16(line) != 0 ? FLAG_ON : FLAG_OFF;
        break;
    case 11:
        door.security_level = line_int16(line);
        break;
    case 12:
        door.seconds_left = round_to_int32(number_value(line) * SECONDS_PER_MINUTE);
        break;
    default:
        break;
    }
}

} // namespace

std::string dorinfo_name(std::int16_t n)
{
    return "DORINFO" + int_text(n) + ".DEF";
}

void read_dorinfo(const std::int16_t& n)
{
    std::string first_name;
    read_drop_file(dorinfo_name(n), DORINFO_LINES,
                   [&first_name](int line_number, const std::string& line) {
                       store_dorinfo_line(line_number, line, first_name);
                   });
}

} // namespace kestrel
