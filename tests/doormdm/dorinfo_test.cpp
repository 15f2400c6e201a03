/*
 * Checks how read_dorinfo picks a DORINFO file by number and turns its lines into fields of the
 * global door context. Most tests write a thirteen-line sample as DORINFO1.DEF, with one line or
 * the length changed, read it and compare the fields. Names are joined from two lines each, and
 * the time is converted from minutes to seconds. The last tests cover short and missing files and
 * numbers other than 1.
 */
#include "kestrel/doormdm/dorinfo.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/dorinfo.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/raised_error.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

const std::int16_t FIRST_NODE = 1;

std::vector<std::string> dorinfo_lines()
{
    return {"The Rusty Anchor",
            "Dave",
            "Hollis",
            "COM1",
            "2400 BAUD,N,8,1",
            "0",
            "Alice",
            "Marsh",
            "Launceston",
            "1",
            "50",
            "45",
            "-1"};
}

std::vector<std::string> with_line(int line_number, const std::string& text)
{
    std::vector<std::string> lines = dorinfo_lines();
    lines.at(line_number - 1) = text;
    return lines;
}

void write_dorinfo1(const std::vector<std::string>& lines)
{
    write_file("DORINFO1.DEF", crlf_lines(lines));
}

class DorinfoTest : public DoorTest {};

TEST(DorinfoName, NumberWithoutItsSignPosition)
{
    // The digits stand directly between "DORINFO" and ".DEF", without a leading blank or padding,
    // and a number of two digits simply makes the name longer.
    EXPECT_EQ(dorinfo_name(1), "DORINFO1.DEF");
    EXPECT_EQ(dorinfo_name(12), "DORINFO12.DEF");
    EXPECT_EQ(dorinfo_name(0), "DORINFO0.DEF");
}

TEST_F(DorinfoTest, FillsEachFieldFromItsLinesAndLeavesTheOthers)
{
    // None of these fields is filled from a DORINFO file; the values must come through the read
    // unchanged, apart from the blanks that fill the name to 40.
    door.real_name = "Mara Quill";
    door.age = 34;
    door.sex = 2;
    door.node_number = 3;
    door.port_speed = 38400;
    door.screen_lines = 24;
    door.screen_width = 80;
    door.upload_count = 9;
    door.download_count = 120;
    write_dorinfo1(dorinfo_lines());

    read_dorinfo(FIRST_NODE);

    EXPECT_EQ(door.bbs_name.str(), padded("The Rusty Anchor", 40));
    EXPECT_EQ(door.sysop_name.str(), padded("Dave Hollis", 40));
    EXPECT_EQ(door.com_port, 1);
    EXPECT_EQ(door.caller_baud, 2400);
    EXPECT_EQ(door.user_name.str(), padded("Alice Marsh", 30));
    EXPECT_EQ(door.caller_ansi, FLAG_ON);
    EXPECT_EQ(door.security_level, 50);
    EXPECT_EQ(door.seconds_left, 2700);

    EXPECT_EQ(door.real_name.str(), padded("Mara Quill", 40));
    EXPECT_EQ(door.age, 34);
    EXPECT_EQ(door.sex, 2);
    EXPECT_EQ(door.node_number, 3);
    EXPECT_EQ(door.port_speed, 38400);
    EXPECT_EQ(door.screen_lines, 24);
    EXPECT_EQ(door.screen_width, 80);
    EXPECT_EQ(door.upload_count, 9);
    EXPECT_EQ(door.download_count, 120);
    EXPECT_EQ(files_open_count(), 0);
}

TEST_F(DorinfoTest, LineByLineConversions)
{
    // Everything after "COM" is read as a number, so "COM10" gives 10 here, where DOOR.SYS takes
    // one character. The rate is the text before the first blank. Any number that doesn't round to
    // 0 sets the ANSI flag to -1. Minutes are multiplied by 60 before rounding: 0.125 makes 7.5
    // and then 8, whereas rounding first would leave 0.
    const std::vector<LineCase> cases = {
        {4, "COM10", field::com_port, 10},
        {4, "COM0", field::com_port, 0},
        {4, "COM2:", field::com_port, 2},
        {4, "COM", field::com_port, 0},
        {4, "", field::com_port, 0},
        {5, "38400 BAUD,N,8,1", field::caller_baud, 38400},
        {5, "115200 BAUD,N,8,1", field::caller_baud, 115200},
        {5, "0 BAUD,N,8,1", field::caller_baud, 0},
        {5, " 2400 BAUD,N,8,1", field::caller_baud, 0}, // the text before the blank is empty
        {5, "38400", field::caller_baud, 38400}, // the rate alone, without a blank to split at
        {5, "", field::caller_baud, 0},
        {10, "0", field::caller_ansi, 0},
        {10, "1", field::caller_ansi, -1},
        {10, "2", field::caller_ansi, -1},
        {10, "-1", field::caller_ansi, -1},
        {10, "0.4", field::caller_ansi, 0},
        {12, "45", field::seconds_left, 2700},
        {12, "0.5", field::seconds_left, 30},
        {12, "0.125", field::seconds_left, 8},  // 7.5 to the even neighbour
        {12, "0.375", field::seconds_left, 22}, // 22.5 likewise
        {12, "   90", field::seconds_left, 5400},
    };
    expect_line_conversions(cases, [](int line, const std::string& text) {
        write_dorinfo1(with_line(line, text));
        read_dorinfo(FIRST_NODE);
    });
}

TEST_F(DorinfoTest, NamesJoinedByOneBlankAndCut)
{
    struct Case {
        std::string first;
        std::string last;
        std::string user_name;
        std::string sysop_name;
    };
    // The caller's name is cut or padded to 30 characters, the sysop's to 40. "Bartholomew
    // Fitzgerald-Ashworth" has 31, so the first loses its last letter and the second gains nine
    // blanks. With an empty last name the joining blank merges into the padding.
    const Case cases[] = {
        {"Alice", "Marsh", padded("Alice Marsh", 30), padded("Alice Marsh", 40)},
        {"", "", std::string(30, ' '), std::string(40, ' ')},
        {"Mara Quill", "", padded("Mara Quill", 30), padded("Mara Quill", 40)},
        {"Bartholomew", "Fitzgerald-Ashworth", "Bartholomew Fitzgerald-Ashwort",
         padded("Bartholomew Fitzgerald-Ashworth", 40)},
        {"Bartholomew Aloysius", "Fitzgerald-Ashworth-Smythe", "Bartholomew Aloysius Fitzgeral",
         "Bartholomew Aloysius Fitzgerald-Ashworth"},
    };
    for (const Case& c : cases) {
        // Clears the names of the case before, which could otherwise hide a read that stored
        // nothing.
        reset_door_state();
        std::vector<std::string> lines = dorinfo_lines();
        lines[1] = lines[6] = c.first;
        lines[2] = lines[7] = c.last;
        write_dorinfo1(lines);
        read_dorinfo(FIRST_NODE);
        EXPECT_EQ(door.user_name.str(), c.user_name) << c.first << "|" << c.last;
        EXPECT_EQ(door.sysop_name.str(), c.sysop_name) << c.first << "|" << c.last;
    }
}

TEST_F(DorinfoTest, OtherNumbersReadTheirOwnFile)
{
    // DORINFO1.DEF lies beside it with COM1, so a 3 can only come from the second file.
    write_dorinfo1(dorinfo_lines());
    write_file("DORINFO2.DEF", crlf_lines(with_line(4, "COM3")));
    read_dorinfo(2);
    EXPECT_EQ(door.com_port, 3);
}

TEST_F(DorinfoTest, TwelveLinesAreEnough)
{
    std::vector<std::string> lines = dorinfo_lines();
    lines.resize(12);
    write_dorinfo1(lines);
    read_dorinfo(FIRST_NODE);
    EXPECT_EQ(door.seconds_left, 2700);
}

TEST_F(DorinfoTest, ShortFileFailsAfterFillingTheLinesItHas)
{
    std::vector<std::string> lines = dorinfo_lines();
    lines.resize(11);
    write_dorinfo1(lines);
    EXPECT_EQ(raised_error_number([] { read_dorinfo(FIRST_NODE); }), ERR_INPUT_PAST_END);
    EXPECT_EQ(door.security_level, 50);
    EXPECT_EQ(door.seconds_left, 0);
}

TEST_F(DorinfoTest, MissingFileIsReportedByItsName)
{
    expect_missing_file_report("DORINFO1.DEF not found Error!", [] { read_dorinfo(FIRST_NODE); });
}

TEST_F(DorinfoTest, MissingFileOfAnotherNumber)
{
    // The file of node 1 is present, so the report also shows that the reader doesn't fall back to
    // another number.
    write_dorinfo1(dorinfo_lines());
    expect_missing_file_report("DORINFO3.DEF not found Error!", [] { read_dorinfo(3); });
}

} // namespace
