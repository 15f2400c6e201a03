// Drop files for the readers' tests: lines written as a board writes them,
// and the report a reader gives when its file is missing.
#pragma once

#include "board/board_side.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kestrel {

// DOOR.SYS in the 31-line format for a caller on the port named by its
// first line, at caller_rate on a port the board keeps at port_rate.
std::vector<std::string> sample_door_sys_lines(const std::string& port_line = "COM2:",
                                               const std::string& caller_rate = "14400",
                                               const std::string& port_rate = "38400");

// DOOR32.SYS for a caller on a line of comm_type and handle at caller_rate.
std::vector<std::string> sample_door32_sys_lines(const std::string& comm_type = "2",
                                                 const std::string& handle = "7",
                                                 const std::string& caller_rate = "19200");

// One line of a drop file set to a text, and the value the reader must
// leave in the field that line fills.
struct LineCase {
    int line;
    std::string text;
    std::function<long()> field;
    long expected;
};

// The fields LineCase tables look at.
namespace field {
long com_port();
long caller_baud();
long caller_ansi();
long seconds_left();
} // namespace field

// Each case from a fresh door state: read_with_line writes the drop file
// with the case's line replaced by its text and reads it.
void expect_line_conversions(
    const std::vector<LineCase>& cases,
    const std::function<void(int line, const std::string& text)>& read_with_line);

// The text with blanks after it to width, as a reader fills a name field.
std::string padded(const std::string& text, std::size_t width);

// Runs read (in a fresh DoorTest) with no usable drop file and checks that
// the door ended after showing message on the local screen alone and
// logging it with the door's title, date and time.
void expect_missing_file_report(const std::string& message, const std::function<void()>& read);

} // namespace kestrel
