#include "kestrel/doormdm/door32_sys.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/door32_sys.h"
#include "kestrel/doormdm/internal/drop_file.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/sysop_notice.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/veldcom/error_log.h"
#include "kestrel/veldcom/numbers.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

namespace {

constexpr int DOOR32_SYS_LINES = 11;
constexpr double SECONDS_PER_MINUTE = 60.0;

// Lines 1, 2 and 4 decide the line once the file is read, as written.
struct Door32Line {
    std::string comm_type;
    std::string handle;
    std::string software;
};

// Synchronet's socket handle is its own relay, not the caller's connection:
// the board has taken the caller's telnet commands out and doubles 0xFF on
// the way out itself, so the door must do neither.
constexpr std::string_view SYNCHRONET = "Synchronet ";

// A whole number between blanks; nullopt for anything else (blank, 4.9).
std::optional<std::int32_t> whole_number(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

// The port is not open yet: the sysop alone sees why the door ends.
[[noreturn]] void refuse_comm_type(const std::string& comm_type)
{
    door.error_message =
        std::string(DOOR32_SYS_NAME) + " comm type " + comm_type + " names no line  ";
    sysop_notice_write(door.error_message + "\r\n");
    log_error();
}

void store_door32_line(int line_number, const std::string& line, Door32Line& named)
{
    switch (line_number) {
    case 1:
        named.comm_type = line;
        break;
    case 2:
        named.handle = line;
        break;
    case 4:
        named.software = line;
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
        break; // 5 the user's record number
    }
}

} // namespace

std::optional<std::string> door32_line_value(std::string_view comm_type, std::string_view handle,
                                             std::string_view software)
{
    const std::optional<std::int32_t> type = whole_number(comm_type);
    const std::optional<std::int32_t> number = whole_number(handle);
    if (type == DOOR32_LOCAL)
        return number && serial_is_connected_socket(*number) ? "telnet:" + std::to_string(*number)
                                                             : "";
    if (!type || (*type != DOOR32_SERIAL && *type != DOOR32_TELNET))
        return std::nullopt;
    if (number == -1)
        return "stdio";
    // Anything else is the line's to check and, when it is no descriptor the
    // door was handed, to refuse with its reason.
    const bool telnet = type == DOOR32_TELNET && !software.starts_with(SYNCHRONET);
    const std::string prefix = telnet ? "telnet:" : "fd:";
    return number ? prefix + std::to_string(*number) : prefix + std::string(handle);
}

void read_door32_sys()
{
    Door32Line named;
    read_drop_file(DOOR32_SYS_NAME, DOOR32_SYS_LINES,
                   [&named](int line_number, const std::string& line) {
                       store_door32_line(line_number, line, named);
                   });
    if (std::optional<std::string> line = process_named_line()) {
        door.line_value = *line;
        return;
    }
    const std::optional<std::string> line =
        door32_line_value(named.comm_type, named.handle, named.software);
    if (!line)
        refuse_comm_type(named.comm_type);
    door.line_value = *line;
}

} // namespace kestrel
