#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/drop_file.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/raised_error.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberValueTest, ReadsTheNumberAtTheStartOfTheText)
{
    struct Case {
        const char* text;
        double value;
    };
    const std::vector<Case> cases = {
        {"42", 42},       {"  3540.00", 3540}, {"-7", -7},     {"+7", 7},
        {".5", 0.5},      {"5.", 5},           {"-0.5", -0.5}, {"1.5E3", 1500},
        {"1.5e+3", 1500}, {"2D2", 200},        {"25d-1", 2.5}, {"1E", 1},
        {"1E+", 1},       {"1e-", 1},          {"7E 2", 7},    {"12abc", 12},
        {"1 2", 1},       {"3,5", 3},          {"1.2.3", 1.2}, {"90.75\r", 90.75},
        {"", 0},          {"   ", 0},          {"abc", 0},     {"-", 0},
        {".", 0},         {"-.", 0},           {"- 5", 0},     {"E5", 0},
        {"nan", 0},       {"inf", 0},          {"-inf", 0},    {"infinity", 0},
        {"0x1A", 0},      {"1e-999", 0},       {"1e999", INF}, {"-1e999", -INF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number_value(c.text), c.value) << '"' << c.text << '"';
}

// At and beyond a double's range: the digits and the exponent together tell
// too large (infinity) from too small (zero).
TEST(NumberValueTest, NumbersAtTheEdgesOfADoublesRange)
{
    struct Case {
        std::string text;
        double value;
    };
    const std::vector<Case> cases = {
        {"0.01e310", 1e308},
        {"1000e306", INF},
        {"100e-326", 0},
        {"5e-324", std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1e99999999999999999999", INF},
        {"-1d-99999999999999999999", 0},
        {std::string(400, '9'), INF},
        {"0." + std::string(400, '0') + "1e400", 0.1},
        {"-0." + std::string(400, '0') + "1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number_value(c.text), c.value) << '"' << c.text << '"';
}

TEST(RoundingTest, NearestWithHalvesToEvenSaturatingAtTheFieldsRange)
{
    struct Case {
        double value;
        std::int16_t as_int16;
        std::int32_t as_int32;
    };
    constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
    const std::vector<Case> cases = {
        {2.5, 2, 2},
        {3.5, 4, 4},
        {-2.5, -2, -2},
        {-3.5, -4, -4},
        {-0.5, 0, 0},
        {0.4999999, 0, 0},
        {0.5000001, 1, 1},
        {1.5, 2, 2},
        {32767.4, 32767, 32767},
        {32767.5, 32767, 32768},
        {40000, 32767, 40000},
        {-32768.5, -32768, -32768},
        {-40000, -32768, -40000},
        {2147483647.5, 32767, MAX32},
        {3e9, 32767, MAX32},
        {-3e9, -32768, MIN32},
        {INF, 32767, MAX32},
        {-INF, -32768, MIN32},
        {NaN, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(round_to_int16(c.value), c.as_int16) << c.value;
        EXPECT_EQ(round_to_int32(c.value), c.as_int32) << c.value;
    }
    EXPECT_EQ(line_int16("  3540.00"), 3540);
    EXPECT_EQ(line_int16("1e999"), 32767);
    EXPECT_EQ(line_int32("-1e999"), MIN32);
    EXPECT_EQ(line_int32("38400"), 38400);
    EXPECT_EQ(line_int16("none"), 0);
}

using DropFileTest = DoorTest;

std::vector<std::string> stored_lines(const std::string& name, int last_line)
{
    std::vector<std::string> lines;
    read_drop_file(name, last_line, [&](int number, const std::string& line) {
        EXPECT_EQ(number, static_cast<int>(lines.size()) + 1);
        lines.push_back(line);
    });
    return lines;
}

TEST_F(DropFileTest, ReadsTheLinesItNeedsAndClosesTheFile)
{
    write_file("door.sys", "COM1:\r\n2400\nfirst of the unread\r\nmore\r\n");
    EXPECT_EQ(stored_lines("DOOR.SYS", 2), (std::vector<std::string>{"COM1:", "2400"}));
    EXPECT_EQ(files_open_count(), 0);
}

TEST_F(DropFileTest, AShortFileFailsAfterStoringTheLinesBeforeTheGap)
{
    write_file("DOOR.SYS", "one\r\ntwo\r\n");
    std::vector<std::string> lines;
    const int error = raised_error_number([&] {
        read_drop_file("DOOR.SYS", 3, [&](int, const std::string& line) { lines.push_back(line); });
    });
    EXPECT_EQ(error, ERR_INPUT_PAST_END);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

TEST_F(DropFileTest, AMissingOrEmptyFileIsReportedLocallyLoggedAndEndsTheDoor)
{
    for (bool empty_file_present : {false, true}) {
        reset_door_state();
        std::filesystem::remove("DEBUG.MUL");
        if (empty_file_present)
            write_file("DORINFO1.DEF", "");
        door.door_title = "KESTREL 3.00 Node (001)";
        bool stored = false;
        const int status = run_door([&] {
            read_drop_file("DORINFO1.DEF", 13, [&](int, const std::string&) { stored = true; });
        });
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(stored);
        EXPECT_EQ(door.error_message, "DORINFO1.DEF not found Error!");
        EXPECT_EQ(screen_row_text(1),
                  std::string("DORINFO1.DEF not found Error!") + std::string(51, ' '));
        EXPECT_EQ(scripted_line().sent, "");
        EXPECT_EQ(
            read_file("DEBUG.MUL"),
            "DORINFO1.DEF not found Error!KESTREL 3.00 Node (001) Date >12-24-2026 10:00:00\r\n");
        EXPECT_EQ(std::filesystem::exists("DORINFO1.DEF"), empty_file_present);
    }
}

// A board that names its drop file by path: the file is read there, and a
// missing one is reported with the path the sysop has to look at.
TEST_F(DropFileTest, TheDropFileDirectoryIsWhereTheFileIsRead)
{
    std::filesystem::create_directories("wwiv/temp1");
    write_file("DOOR.SYS", "the working directory's\r\n");
    write_file("wwiv/temp1/door.sys", "COM0:\n0\r\n");
    door.drop_file_directory = "wwiv/temp1/";
    EXPECT_EQ(stored_lines("DOOR.SYS", 2), (std::vector<std::string>{"COM0:", "0"}));

    door.door_title = "KESTREL 3.00 Node (002)";
    EXPECT_EQ(run_door([] { read_drop_file("DORINFO1.DEF", 13, [](int, const std::string&) {}); }),
              0);
    EXPECT_EQ(door.error_message, "wwiv/temp1/DORINFO1.DEF not found Error!");
    EXPECT_EQ(read_file("DEBUG.MUL").substr(0, 40), "wwiv/temp1/DORINFO1.DEF not found Error!");
}

} // namespace
