/*
 * Shared groundwork for the drop-file readers. read_drop_file finds the file through the door
 * context's directory and passes its lines to the caller's store function, which can turn text
 * into fields with line_int16 and line_int32.
 */
#include "kestrel/doormdm/internal/drop_file.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/sysop_notice.h"
#include "kestrel/platform/internal/text_case.h"
#include "kestrel/veldcom/error_log.h"
#include "kestrel/veldcom/file_services.h"
#include "kestrel/veldcom/numbers.h"

namespace kestrel {

std::int16_t line_int16(std::string_view line)
{
    return round_to_int16(number_value(line));
}

std::int32_t line_int32(std::string_view line)
{
    return round_to_int32(number_value(line));
}

bool same_caller_name(std::string_view name, std::string_view other)
{
    const auto trimmed = [](std::string_view text) {
        const std::size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos)
            return std::string();
        // " John Doe " has its first letter at 1 and its last at 8, so 8 - 1 + 1 keeps 8
        // characters.
        return upper_cased(std::string(text.substr(first, text.find_last_not_of(' ') - first + 1)));
    };
    const std::string caller = trimmed(name);
    // Without the empty test two blank names would match.
    return !caller.empty() && caller == trimmed(other);
}

void read_drop_file(const std::string& name, int last_line,
                    const std::function<void(int line_number, const std::string& line)>& store)
{
    // Joined without a separator, so the directory must be empty or end in a slash.
    const std::string path = door.drop_file_directory + name;
    if (file_exists(path) == 0) {
        // The port is not open yet: the sysop alone sees why the door ends.
        door.error_message = path + " not found Error!";
        sysop_notice_write(door.error_message + "\r\n");
        log_error();
    }
    const FileHandle file = file_open_read(path);
    // Counting from 1 matches the case numbers in the store functions.
    for (int line_number = 1; line_number <= last_line; ++line_number)
        store(line_number, file_read_line(file));
    file_close(file);
}

} // namespace kestrel
