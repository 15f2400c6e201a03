/*
 * Checks what read_chain_txt makes of a CHAIN.TXT: which line fills which field of the shared door
 * state, how numbers and texts are converted, and what a short, empty or missing file leads to.
 * The tests mostly build a file of numbered lines, change what they are about, write it to the
 * current folder and read it. The door state lasts from one read to the next within a test, so a
 * repeated read is judged by the field it has just overwritten, or the state is reset first. Open
 * files are counted after some reads, since the reader must close the file itself.
 */
#include "kestrel/doormdm/chain_txt.h"
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/fakes.h"
#include "support/raised_error.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// A CHAIN.TXT whose line n holds 100 + n, so a line landing in the wrong
// field shows; the text lines hold texts.
std::vector<std::string> numbered_chain_lines(int count)
{
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n)
        lines.push_back(std::to_string(100 + n));
    lines[1] = "NIGHTHAWK";
    lines[2] = "Mara Quill";
    lines[5] = "F";
    lines[21] = "Kestrel's Nest BBS";
    lines[22] = "The Sysop";
    return lines;
}

std::string joined(const std::vector<std::string>& lines, const std::string& line_end = "\r\n")
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + line_end;
    return bytes;
}

class ChainTxtTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        door.door_title = "KESTREL 3.00 Node (001)";
    }

    // Line `number` (from 1) of an otherwise ordinary file replaced by text.
    void read_with_line(int number, const std::string& text)
    {
        // number must lie in 1 to 31. The whole file is written anew each time, so a replaced line
        // does not carry over to the next call.
        std::vector<std::string> lines = numbered_chain_lines(31);
        lines[number - 1] = text;
        write_file("CHAIN.TXT", joined(lines));
        read_chain_txt();
    }
};

TEST_F(ChainTxtTest, EveryUsedLineLandsInItsField)
{
    door.node_number = 7;
    write_file("CHAIN.TXT", joined(numbered_chain_lines(31)));
    read_chain_txt();
    EXPECT_EQ(door.user_name, padded("NIGHTHAWK", 30));
    EXPECT_EQ(door.real_name, padded("Mara Quill", 40));
    EXPECT_EQ(door.age, 105);
    EXPECT_EQ(door.sex, 2);
    EXPECT_EQ(door.screen_width, 109);
    EXPECT_EQ(door.screen_lines, 110);
    EXPECT_EQ(door.security_level, 111);
    EXPECT_EQ(door.caller_ansi, 114);
    EXPECT_EQ(door.seconds_left, 116);
    EXPECT_EQ(door.caller_baud, 120);
    EXPECT_EQ(door.com_port, 121);
    EXPECT_EQ(door.bbs_name, padded("Kestrel's Nest BBS", 40));
    EXPECT_EQ(door.sysop_name, padded("The Sysop", 40));
    EXPECT_EQ(door.upload_count, 127);
    EXPECT_EQ(door.download_count, 129);
    EXPECT_EQ(door.port_speed, 131);
    EXPECT_EQ(door.node_number, 7);
    EXPECT_EQ(files_open_count(), 0);
}

// The copy gets a lower-case name, so the reader must find chain.txt as well as CHAIN.TXT.
TEST_F(ChainTxtTest, TheSampleNodesFileReads)
{
    std::filesystem::copy_file(
        std::filesystem::path(KESTREL_SOURCE_DIR) / "examples/node/CHAIN.TXT", "chain.txt");
    read_chain_txt();
    EXPECT_EQ(door.user_name, padded("NIGHTHAWK", 30));
    EXPECT_EQ(door.seconds_left, 3540);
    EXPECT_EQ(door.caller_ansi, 1);
    EXPECT_EQ(door.caller_baud, 0);
}

// The whole line has to match: a small letter, a blank on either side or a longer word gives 0,
// not a near match.
TEST_F(ChainTxtTest, SexIsExactlyMOrF)
{
    const std::vector<std::pair<std::string, std::int16_t>> cases = {
        {"M", 1}, {"F", 2}, {"m", 0}, {"f", 0}, {"M ", 0}, {" F", 0}, {"", 0}, {"Male", 0}};
    for (const auto& [text, sex] : cases) {
        read_with_line(6, text);
        EXPECT_EQ(door.sex, sex) << '"' << text << '"';
    }
}

// Down means towards minus infinity, so -0.5 becomes -1 and not 0. Values beyond 32 bits stop at
// the nearest end of the range, and text that is no number counts as 0.
TEST_F(ChainTxtTest, SecondsLeftRoundDownAndSaturate)
{
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"     90.75", 90}, {"-0.5", -1},          {"    3540.00", 3540},       {"2.5", 2},
        {"3.99", 3},        {"1e999", 2147483647}, {"-1e999", -2147483647 - 1}, {"none", 0}};
    for (const auto& [text, seconds] : cases) {
        read_with_line(16, text);
        EXPECT_EQ(door.seconds_left, seconds) << '"' << text << '"';
    }
}

// Unlike the seconds, these fields round: 2.5 goes to 2 and 3.5 to 4. security_level stops at
// 32767, the 16-bit limit, while port_speed is wide enough for 115200.
TEST_F(ChainTxtTest, NumbersRoundHalvesToEvenAndSaturate)
{
    read_with_line(5, "2.5");
    EXPECT_EQ(door.age, 2);
    read_with_line(5, "3.5");
    EXPECT_EQ(door.age, 4);
    read_with_line(11, "40000");
    EXPECT_EQ(door.security_level, 32767);
    read_with_line(20, "  0");
    EXPECT_EQ(door.caller_baud, 0);
    read_with_line(31, "115200");
    EXPECT_EQ(door.port_speed, 115200);
}

// Names have a fixed width: 35 characters are cut to 30 and an empty line becomes 30 blanks.
// Blanks at the front stay, so the text is not shifted.
TEST_F(ChainTxtTest, TextLinesAreCutOrPaddedUntrimmed)
{
    read_with_line(2, std::string(35, 'N'));
    EXPECT_EQ(door.user_name, std::string(30, 'N'));
    read_with_line(22, "  Short Board ");
    EXPECT_EQ(door.bbs_name, padded("  Short Board ", 40));
    read_with_line(2, "");
    EXPECT_EQ(door.user_name, std::string(30, ' '));
}

// The unbalanced quote would upset a reader that went on parsing. The lines end in a bare "\n"
// here, which must serve as well as "\r\n".
TEST_F(ChainTxtTest, LinesBehindLineThirtyOneAreNeverRead)
{
    std::vector<std::string> lines = numbered_chain_lines(40);
    for (int n = 32; n <= 40; ++n)
        lines[n - 1] = "\"unbalanced, anything";
    write_file("CHAIN.TXT", joined(lines, "\n"));
    read_chain_txt();
    EXPECT_EQ(door.port_speed, 131);
    EXPECT_EQ(files_open_count(), 0);
}

TEST_F(ChainTxtTest, AThirtyLineFileFillsTheFieldsThenFailsPastTheEnd)
{
    write_file("CHAIN.TXT", joined(numbered_chain_lines(30)));
    EXPECT_EQ(raised_error_number(read_chain_txt), ERR_INPUT_PAST_END);
    EXPECT_EQ(door.user_name, padded("NIGHTHAWK", 30));
    EXPECT_EQ(door.sysop_name, padded("The Sysop", 40));
    EXPECT_EQ(door.download_count, 129);
    EXPECT_EQ(door.port_speed, 0);
}

// An empty file is treated like a missing one, not as a read past the end.
TEST_F(ChainTxtTest, AnEmptyOrMissingFileIsReportedOnTheLocalScreenAndLogged)
{
    for (bool empty_file_present : {true, false}) {
        reset_door_state();
        door.door_title = "KESTREL 3.00 Node (001)";
        // A value to recognise: it must survive, which shows that no field was touched.
        door.age = 33;
        // The log is compared as a whole, so an entry from the round before must not be in it.
        std::filesystem::remove("DEBUG.MUL");
        std::filesystem::remove("CHAIN.TXT");
        if (empty_file_present)
            write_file("CHAIN.TXT", "");
        EXPECT_EQ(run_door(read_chain_txt), 0);
        EXPECT_EQ(door.error_message, "CHAIN.TXT not found Error!");
        EXPECT_EQ(door.age, 33);
        EXPECT_EQ(door.user_name, "");
        EXPECT_EQ(screen_row_text(1), padded("CHAIN.TXT not found Error!", 80));
        // The failure comes before the line is opened, so the caller is sent nothing.
        EXPECT_FALSE(scripted_line().opened);
        EXPECT_EQ(scripted_line().sent, "");
        EXPECT_EQ(
            read_file("DEBUG.MUL"),
            "CHAIN.TXT not found Error!KESTREL 3.00 Node (001) Date >12-24-2026 10:00:00\r\n");
        // The read must neither create the missing file nor remove the empty one.
        EXPECT_EQ(std::filesystem::exists("CHAIN.TXT"), empty_file_present);
    }
}

} // namespace
