// The caller's terminal answering where its cursor is: the answer read out
// of the caller's bytes while the door waits for one, whole, late or cut
// short, and every other byte still a key.
#include "kestrel/platform/scan_codes.h"
#include "kestrel/serial/internal/cursor_report.h"
#include "kestrel/serial/internal/serial_keys.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrel;

namespace {

struct StepCase {
    std::string held;
    char byte;
    ReportStep step;
};

TEST(CursorReportTest, StepsOfAnAnswer)
{
    const StepCase cases[] = {
        {"", '\x1b', ReportStep::goes_on},
        {"", 'x', ReportStep::not_a_report},
        {"\x1b", '[', ReportStep::goes_on},
        {"\x1b", 'O', ReportStep::not_a_report},
        {"\x1b[", '2', ReportStep::goes_on},
        {"\x1b[", ';', ReportStep::not_a_report},
        {"\x1b[", 'A', ReportStep::not_a_report},
        {"\x1b[24", ';', ReportStep::goes_on},
        {"\x1b[24", 'R', ReportStep::not_a_report},
        {"\x1b[2", '~', ReportStep::not_a_report},
        {"\x1b[24;", 'R', ReportStep::not_a_report},
        {"\x1b[24;8", '0', ReportStep::goes_on},
        {"\x1b[24;80", 'R', ReportStep::complete},
        {"\x1b[24;80", ';', ReportStep::not_a_report},
        {"\x1b[12345", '6', ReportStep::not_a_report},
    };
    for (const StepCase& c : cases)
        EXPECT_EQ(cursor_report_step(c.held, c.byte), c.step) << c.held.substr(1) << c.byte;
    EXPECT_EQ(cursor_report_of("\x1b[24;80R"), (CursorReport{24, 80}));
    EXPECT_EQ(cursor_report_of("\x1b[1;99999R"), (CursorReport{1, 32767}));
}

class CallerReportTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        open_scripted_line();
    }

    static void type(const std::string& bytes)
    {
        for (const unsigned char byte : bytes)
            scripted_line().incoming.push_back(byte);
    }

    // The keys the bytes waiting give, after a look 50 ms later.
    static std::vector<std::string> keys()
    {
        std::vector<std::string> read;
        for (int looks = 0; looks < 2; ++looks) {
            for (std::string key = serial_read_key(); !key.empty(); key = serial_read_key())
                read.push_back(key);
            fake_clock_advance(0.06);
        }
        return read;
    }
};

using Keys = std::vector<std::string>;

// Nobody asked: an answer is bytes as they came, as they always were.
TEST_F(CallerReportTest, UnaskedItReachesTheDoorAsItCame)
{
    type("\x1b[3;4R");
    EXPECT_EQ(keys(), (Keys{"\x1b", "[", "3", ";", "4", "R"}));
    EXPECT_FALSE(serial_take_cursor_report());
}

// Asked: the answer is taken out, the caller's keys around it and inside
// the same read stay keys, a cursor key included.
TEST_F(CallerReportTest, AskedItIsTakenOutOfTheKeys)
{
    serial_expect_cursor_report();
    type("a\x1b[A\x1b[12;40Rb");
    EXPECT_EQ(keys(), (Keys{"a", std::string{'\0', static_cast<char>(SCAN_UP)}, "b"}));
    EXPECT_EQ(serial_take_cursor_report(), (CursorReport{12, 40}));
    EXPECT_FALSE(serial_take_cursor_report());
    // Answered: the next one is bytes again.
    type("\x1b[1;1R");
    EXPECT_EQ(keys().size(), 6u);
}

// An answer that comes after the door stopped waiting is still no keys; one
// cut short is dropped 50 ms after its last byte, a lone ESC is the ESC key.
TEST_F(CallerReportTest, LateOrCutShortItIsNeverKeys)
{
    serial_expect_cursor_report();
    serial_expect_cursor_report();
    type("\x1b[12;");
    EXPECT_EQ(keys(), Keys{});
    type("40Rk");
    EXPECT_EQ(keys(), (Keys{"4", "0", "R", "k"}));
    type("\x1b");
    EXPECT_EQ(keys(), (Keys{"\x1b"}));
    type("\x1b[25;80R");
    EXPECT_EQ(keys(), Keys{});
    EXPECT_EQ(serial_take_cursor_report(), (CursorReport{25, 80}));
}

// Keys a reader took while it waited for an answer are read again first.
TEST_F(CallerReportTest, KeysGivenBackComeFirst)
{
    type("c");
    serial_give_back_keys({"a", "b"});
    EXPECT_EQ(keys(), (Keys{"a", "b", "c"}));
}

} // namespace
