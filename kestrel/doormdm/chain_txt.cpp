/*
 * Turns CHAIN.TXT into fields of the shared door record. read_chain_txt hands read_drop_file the
 * name, the last line number and store_chain_line, which files a line by its number alone. Numbers
 * pass through the line_int16, line_int32 or number_value conversions, while texts go in as they
 * stand.
 */
#include "kestrel/doormdm/chain_txt.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/chain_txt.h"
#include "kestrel/doormdm/internal/drop_file.h"
#include "kestrel/platform/internal/rounding.h"
#include "kestrel/veldcom/numbers.h"

#include <string>

namespace kestrel {

namespace {

constexpr int CHAIN_TXT_LAST_LINE = 31;

// Only an exact capital counts: "m" or "M " with a trailing blank gives 0.
std::int16_t sex_code(const std::string& line)
{
    if (line == "M")
        return 1;
    if (line == "F")
        return 2;
    return 0;
}

// Seconds left may carry a fraction; the caller never gets a part second more.
std::int32_t whole_seconds(const std::string& line)
{
    // Rounding down comes first, so 3600.75 becomes 3600 before the conversion to an integer could
    // round it up to 3601.
    return round_to_int32(round_down(number_value(line)));
}

void store_chain_line(int line_number, const std::string& line)
{
    switch (line_number) {
    case 2:
        // FixedText cuts a name longer than 30 characters and pads a shorter one with blanks.
        door.user_name = line;
        break;
    case 3:
        door.real_name = line;
        break;
    case 5:
        door.age = line_int16(line);
        break;
    case 6:
        door.sex = sex_code(line);
        break;
    case 9:
        door.screen_width = line_int16(line);
        break;
    case 10:
        door.screen_lines = line_int16(line);
        break;
    case 11:
        door.security_level = line_int16(line);
        break;
    case 14:
        door.caller_ansi = line_int16(line);
        break;
    case 16:
        door.seconds_left = whole_seconds(line);
        break;
    case 20:
        door.caller_baud = line_int32(line);
        break;
    case 21:
        door.com_port = line_int16(line);
        break;
    case 22:
        door.bbs_name = line;
        break;
    case 23:
        door.sysop_name = line;
        break;
    case 27:
        door.upload_count = line_int16(line);
        break;
    case 29:
        door.download_count = line_int16(line);
        break;
    case 31:
        door.port_speed = line_int32(line);
        break;
    default:
        break; // lines the door has no field for
    }
}

} // namespace

std::string chain_txt_path()
{
    // The directory is empty or already ends in "/", so no separator is added.
    return door.drop_file_directory + CHAIN_TXT_NAME;
}

void read_chain_txt()
{
    read_drop_file(CHAIN_TXT_NAME, CHAIN_TXT_LAST_LINE, store_chain_line);
}

} // namespace kestrel
