#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/full_disk.h"
#include "support/raised_error.h"
#include "kestrel/veldcom/error_log.h"

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kestrel;

namespace {

class ErrorLogTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        door.door_title = "KESTREL 3.00 Node (001)";
    }
};

TEST_F(ErrorLogTest, TheMessageLengthChoosesTheForm)
{
    struct Case {
        std::string message;
        int error_number;
        std::string line;
    };
    const std::string when = " Date >12-24-2026 10:00:00";
    const std::vector<Case> cases = {
        {"Invalid Baudrate Error!  ", 0, "Invalid Baudrate Error!  KESTREL 3.00 Node (001)" + when},
        {"CHAIN.TXT not found Error!", 53,
         "CHAIN.TXT not found Error!KESTREL 3.00 Node (001)" + when},
        {"ab", 0, "abKESTREL 3.00 Node (001)" + when},
        {"", 53, "Error > 53 File >KESTREL 3.00 Node (001)" + when},
        {"X", 62, "Error > 62 File >KESTREL 3.00 Node (001)" + when},
        {"", 0, "Error > 0 File >KESTREL 3.00 Node (001)" + when},
        {"", -1, "Error >-1 File >KESTREL 3.00 Node (001)" + when},
    };
    for (const Case& c : cases) {
        door.error_message = c.message;
        set_current_error_number(c.error_number);
        EXPECT_EQ(error_log_line(), c.line);
    }
}

TEST_F(ErrorLogTest, EachFailureAppendsOneLineAndEndsTheDoor)
{
    write_file("OTHER.TXT", "x");
    file_open_read("OTHER.TXT");
    door.error_message = "Invalid Baudrate Error!  ";
    EXPECT_EQ(run_door(log_error), 0);
    EXPECT_EQ(files_open_count(), 0);

    // The next run, a minute later, with the number form.
    reset_door_state();
    door.door_title = "KESTREL 3.00 Node (002)";
    fake_clock().time = "10:01:00";
    set_current_error_number(57);
    EXPECT_EQ(run_door(log_error), 0);

    EXPECT_EQ(read_file("DEBUG.MUL"),
              "Invalid Baudrate Error!  KESTREL 3.00 Node (001) Date >12-24-2026 10:00:00\r\n"
              "Error > 57 File >KESTREL 3.00 Node (002) Date >12-24-2026 10:01:00\r\n");
}

TEST_F(ErrorLogTest, AnExistingLowerCaseLogIsAppendedTo)
{
    write_file("debug.mul", "older\r\n");
    door.error_message = "DOOR.SYS not found Error!";
    EXPECT_EQ(run_door(log_error), 0);
    EXPECT_FALSE(std::filesystem::exists("DEBUG.MUL"));
    EXPECT_EQ(
        read_file("debug.mul"),
        "older\r\nDOOR.SYS not found Error!KESTREL 3.00 Node (001) Date >12-24-2026 10:00:00\r\n");
}

TEST_F(ErrorLogTest, ALogThatCannotBeWrittenRaisesItsFailure)
{
    door.error_message = "CHAIN.TXT not found Error!";
    std::filesystem::create_directory("DEBUG.MUL");
    EXPECT_EQ(raised_error_number([] { run_door(log_error); }), ERR_PATH_ACCESS);
    std::filesystem::remove("DEBUG.MUL");

    {
        const FullDisk full;
        EXPECT_EQ(raised_error_number([] { run_door(log_error); }), ERR_DISK_FULL);
    }
    EXPECT_TRUE(std::filesystem::is_empty("DEBUG.MUL"));

    // A link in its place is not followed, to a file or to nowhere.
    std::filesystem::remove("DEBUG.MUL");
    write_file("elsewhere.log", "kept\r\n");
    for (const char* target : {"elsewhere.log", "nowhere.log"}) {
        SCOPED_TRACE(target);
        std::filesystem::remove("DEBUG.MUL");
        std::filesystem::create_symlink(target, "DEBUG.MUL");
        EXPECT_EQ(raised_error_number([] { run_door(log_error); }), ERR_PATH_ACCESS);
    }
    EXPECT_EQ(read_file("elsewhere.log"), "kept\r\n");
    EXPECT_FALSE(std::filesystem::exists("nowhere.log"));
}

} // namespace
