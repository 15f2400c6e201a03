/*
 * Exercises read_drop_file, which hands the first lines of a drop file one by one to a callback,
 * and the functions that turn a line into a number. A file that ends too early raises an error
 * after the callback has had the lines it holds. A missing or empty one is reported and logged and
 * ends the door before the callback runs. The last test sets door.drop_file_directory, which moves
 * the reading to another directory.
 */
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/drop_file.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/raised_error.h"

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

TEST(LineNumberTest, TheLinesNumberRoundedToTheField)
{
    constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(line_int16("  3540.00"), 3540);
    // A number too large for the field stops at the end of its range instead of wrapping round;
    // text without a number gives 0.
    EXPECT_EQ(line_int16("1e999"), 32767);
    EXPECT_EQ(line_int32("-1e999"), MIN32);
    EXPECT_EQ(line_int32("38400"), 38400);
    EXPECT_EQ(line_int16("none"), 0);
}

using DropFileTest = DoorTest;

// Collects the lines handed over and checks that their numbers run 1, 2, 3 without a gap.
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
    // The file is found although its name differs in case, and a line may end in CR LF or in LF
    // alone.
    write_file("door.sys", "COM1:\r\n2400\nfirst of the unread\r\nmore\r\n");
    EXPECT_EQ(stored_lines("DOOR.SYS", 2), (std::vector<std::string>{"COM1:", "2400"}));
    EXPECT_EQ(files_open_count(), 0);
}

TEST_F(DropFileTest, AShortFileFailsAfterStoringTheLinesBeforeTheGap)
{
    write_file("DOOR.SYS", "one\r\ntwo\r\n");
    // Declared outside the lambda so that the lines stored before the error can still be checked.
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
        // The log is compared whole below, so an entry from the first round must not remain.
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
        // The caller is sent nothing; the message appears on the local screen alone.
        EXPECT_EQ(scripted_line().sent, "");
        EXPECT_EQ(
            read_file("DEBUG.MUL"),
            "DORINFO1.DEF not found Error!KESTREL 3.00 Node (001) Date >12-24-2026 10:00:00\r\n");
        // The reader neither creates the missing file nor removes the empty one.
        EXPECT_EQ(std::filesystem::exists("DORINFO1.DEF"), empty_file_present);
    }
}

// A board that names its drop file by path: the file is read there, and a
// missing one is reported with the path the sysop has to look at.
TEST_F(DropFileTest, TheDropFileDirectoryIsWhereTheFileIsRead)
{
    std::filesystem::create_directories("wwiv/temp1");
    // A decoy of the same name: reading it would give the wrong first line and then run out.
    write_file("DOOR.SYS", "the working directory's\r\n");
    write_file("wwiv/temp1/door.sys", "COM0:\n0\r\n");
    // The directory is put directly before the file name, so it carries its own closing slash.
    door.drop_file_directory = "wwiv/temp1/";
    EXPECT_EQ(stored_lines("DOOR.SYS", 2), (std::vector<std::string>{"COM0:", "0"}));

    door.door_title = "KESTREL 3.00 Node (002)";
    EXPECT_EQ(run_door([] { read_drop_file("DORINFO1.DEF", 13, [](int, const std::string&) {}); }),
              0);
    EXPECT_EQ(door.error_message, "wwiv/temp1/DORINFO1.DEF not found Error!");
    // The message is exactly 40 characters long; the title and time after it are not compared.
    EXPECT_EQ(read_file("DEBUG.MUL").substr(0, 40), "wwiv/temp1/DORINFO1.DEF not found Error!");
}

} // namespace
