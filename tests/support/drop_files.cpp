/*
 * Supplies sample drop file lines and the checks that the readers' tests share. Both checks take
 * the reader as a function, so they serve any drop file format. expect_line_conversions resets the
 * door itself for each case, while expect_missing_file_report relies on its caller for that.
 */
#include "support/drop_files.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/error_log.h"
#include "support/door_test.h"
#include "support/fakes.h"

namespace kestrel {

// width must be at least the text's length: the subtraction is unsigned and would wrap. "Al" to
// width 5 gains three blanks.
std::string padded(const std::string& text, std::size_t width)
{
    return text + std::string(width - text.size(), ' ');
}

namespace field {
long com_port()
{
    return long{door.com_port};
}
long caller_baud()
{
    return long{door.caller_baud};
}
long caller_ansi()
{
    return long{door.caller_ansi.value()};
}
long seconds_left()
{
    return long{door.seconds_left};
}
} // namespace field

void expect_line_conversions(
    const std::vector<LineCase>& cases,
    const std::function<void(int line, const std::string& text)>& read_with_line)
{
    for (const LineCase& c : cases) {
        // Without this reset, a value left by the case before could make a reader that sets
        // nothing pass.
        reset_door_state();
        read_with_line(c.line, c.text);
        EXPECT_EQ(c.field(), c.expected) << "line " << c.line << " \"" << c.text << "\"";
    }
}

void expect_missing_file_report(const std::string& message, const std::function<void()>& read)
{
    // Set before the run because the log entry expected below contains it.
    door.door_title = "KESTREL 3.00 Node (001)";
    EXPECT_EQ(run_door(read), 0);
    EXPECT_EQ(door.error_message, message);
    EXPECT_EQ(screen_row_text(1), message + std::string(SCREEN_COLUMNS - message.size(), ' '));
    EXPECT_EQ(screen_cursor_row(), 2);
    EXPECT_EQ(screen_cursor_column(), 1);
    EXPECT_EQ(scripted_line().sent, "");
    // The whole file is compared, so a second entry would fail too. Date and time are FakeClock's
    // starting strings.
    EXPECT_EQ(read_file(ERROR_LOG_NAME),
              message + "KESTREL 3.00 Node (001) Date >12-24-2026 10:00:00\r\n");
    EXPECT_EQ(files_open_count(), 0);
}

std::vector<std::string> sample_door32_sys_lines(const std::string& comm_type,
                                                 const std::string& handle,
                                                 const std::string& caller_rate)
{
    // Eleven lines; the parameters fill the first three.
    return {comm_type, handle,        caller_rate, "Kestrel's Test BBS 1.0",
            "12",      "Alice Marsh", "Marshbird", "50",
            "45",      "1",           "4"};
}

std::vector<std::string> sample_door_sys_lines(const std::string& port_line,
                                               const std::string& caller_rate,
                                               const std::string& port_rate)
{
    return {port_line,
            caller_rate,
            "8",
            "3",
            port_rate,
            "Y",
            "N",
            "Y",
            "Y",
            "Alice Marsh",
            "Hobart, TAS",
            "03 6200 0100",
            "03 6200 0199",
            "",
            "50",
            "42",
            "12/23/26",
            "1800",
            "30",
            "GR",
            "25",
            "N",
            "1,2,3",
            "1",
            "12/31/99",
            "7",
            "Z",
            "9",
            "120",
            "0",
            "9999"};
}

} // namespace kestrel
