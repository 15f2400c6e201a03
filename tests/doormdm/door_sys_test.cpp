/*
 * Writes a DOOR.SYS drop file, lets read_door_sys parse it into the global door context, and
 * checks the fields there. Each test starts from one sample file and changes a single line or the
 * file's length, so a failure points to one rule of the reader. The later tests cover the ends of
 * the file: 29 lines are enough, fewer raise an error, and a missing or empty file gives a report.
 */
#include "kestrel/doormdm/door_sys.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/raised_error.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

void write_door_sys(const std::vector<std::string>& lines)
{
    write_file(DOOR_SYS_NAME, crlf_lines(lines));
}

// The line number counts from 1, as the lines of the drop file do. The at() call throws for a
// number outside the sample, so a mistyped case can't pass unnoticed.
std::vector<std::string> with_line(int line_number, const std::string& text)
{
    std::vector<std::string> lines = sample_door_sys_lines();
    lines.at(line_number - 1) = text;
    return lines;
}

class DoorSysTest : public DoorTest {};

TEST_F(DoorSysTest, FillsEachFieldFromItsLineAndLeavesTheOthers)
{
    // The reader must leave these five fields alone; they get values here so that the checks after
    // the read can tell untouched from cleared.
    door.age = 34;
    door.sex = 2;
    door.bbs_name = "Kestrel's Nest BBS";
    door.sysop_name = "Mara Quill";
    door.screen_lines = 24;
    write_door_sys(sample_door_sys_lines());

    read_door_sys();

    EXPECT_EQ(door.com_port, 2);
    EXPECT_EQ(door.caller_baud, 14400);
    EXPECT_EQ(door.node_number, 3);
    EXPECT_EQ(door.port_speed, 38400);
    EXPECT_EQ(door.user_name.str(), "Alice Marsh" + std::string(19, ' '));
    EXPECT_EQ(door.real_name.str(), "Alice Marsh" + std::string(29, ' '));
    EXPECT_EQ(door.security_level, 50);
    EXPECT_EQ(door.seconds_left, 1800);
    EXPECT_EQ(door.caller_ansi, FLAG_ON);
    EXPECT_EQ(door.screen_width, 25);
    EXPECT_EQ(door.upload_count, 9);
    EXPECT_EQ(door.download_count, 120);

    EXPECT_EQ(door.age, 34);
    EXPECT_EQ(door.sex, 2);
    EXPECT_EQ(door.bbs_name, "Kestrel's Nest BBS" + std::string(22, ' '));
    EXPECT_EQ(door.sysop_name, "Mara Quill" + std::string(30, ' '));
    EXPECT_EQ(door.screen_lines, 24);
    EXPECT_EQ(files_open_count(), 0);
}

TEST_F(DoorSysTest, LineByLineConversions)
{
    // The port is the single character after "COM", so "COM10:" gives 1 and a letter or nothing
    // gives 0. "GR" must match exactly, in case and blanks. Seconds are rounded with ties going to
    // the even neighbour: 2701.5 gives 2702.
    const std::vector<LineCase> cases = {
        {1, "COM1:", field::com_port, 1},
        {1, "COM0:", field::com_port, 0},
        {1, "COM10:", field::com_port, 1}, // one character only
        {1, "COM4", field::com_port, 4},
        {1, "COM", field::com_port, 0},
        {1, "", field::com_port, 0},
        {1, "COMX:", field::com_port, 0},
        {20, "GR", field::caller_ansi, -1},
        {20, "gr", field::caller_ansi, 0},
        {20, "GR ", field::caller_ansi, 0},
        {20, " GR", field::caller_ansi, 0},
        {20, "NG", field::caller_ansi, 0},
        {20, "7E", field::caller_ansi, 0},
        {18, "    3540.00", field::seconds_left, 3540},
        {18, "2700.5", field::seconds_left, 2700}, // halves to even, not down
        {18, "2701.5", field::seconds_left, 2702},
        {18, "-0.5", field::seconds_left, 0},
        {2, "0", field::caller_baud, 0},
        {2, "KB", field::caller_baud, 0},
        {2, "115200", field::caller_baud, 115200},
    };
    expect_line_conversions(cases, [](int line, const std::string& text) {
        write_door_sys(with_line(line, text));
        read_door_sys();
    });
}

TEST_F(DoorSysTest, AnythingButGrLeavesTheAnsiFlagAsItWas)
{
    // A 1 is neither the cleared flag (0) nor the set one (-1), so a write of either value would
    // show.
    door.caller_ansi = 1;
    write_door_sys(with_line(20, "NG"));
    read_door_sys();
    EXPECT_EQ(door.caller_ansi, 1);
}

TEST_F(DoorSysTest, LongNameIsCutAtThirtyAndForty)
{
    const std::string name = "Bartholomew Fitzgerald-Ashworth of Launceston";
    write_door_sys(with_line(10, name));
    read_door_sys();
    EXPECT_EQ(door.user_name.str(), name.substr(0, 30));
    EXPECT_EQ(door.real_name.str(), name.substr(0, 40));
}

TEST_F(DoorSysTest, ReadsNoFurtherThanLine29)
{
    std::vector<std::string> lines = sample_door_sys_lines();
    lines.resize(29);
    write_door_sys(lines);
    read_door_sys();
    EXPECT_EQ(door.download_count, 120);

    lines.resize(52, "not a door.sys line");
    write_door_sys(lines);
    // Without this reset the 120 of the first read would satisfy the check below.
    reset_door_state();
    read_door_sys();
    EXPECT_EQ(door.download_count, 120);
    EXPECT_EQ(files_open_count(), 0);
}

TEST_F(DoorSysTest, ShortFileFailsAfterFillingTheLinesItHas)
{
    std::vector<std::string> lines = sample_door_sys_lines();
    lines.resize(28);
    write_door_sys(lines);
    EXPECT_EQ(raised_error_number(read_door_sys), ERR_INPUT_PAST_END);
    EXPECT_EQ(door.upload_count, 9);
    EXPECT_EQ(door.download_count, 0);
}

TEST_F(DoorSysTest, MissingFileIsReportedLoggedAndEndsTheDoor)
{
    expect_missing_file_report("DOOR.SYS not found Error!", read_door_sys);
}

TEST_F(DoorSysTest, EmptyFileCountsAsMissingAndStays)
{
    // A file without a byte is told apart from a short one: it gets the not found report, not
    // ERR_INPUT_PAST_END.
    write_file(DOOR_SYS_NAME, "");
    expect_missing_file_report("DOOR.SYS not found Error!", read_door_sys);
    EXPECT_TRUE(std::filesystem::exists(DOOR_SYS_NAME));
}

} // namespace
