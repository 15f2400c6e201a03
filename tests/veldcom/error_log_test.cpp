/*
 * Checks the log line built from the door's error text, title and error number, first as the
 * string from error_log_line, then as bytes in DEBUG.MUL after log_error. The fixture's title and
 * the fake clock are fixed, so whole lines can be compared. log_error runs inside run_door, which
 * either returns 0 or lets through the error raised when the log can't be written. The file tests
 * cover appending, name case, links, a full disk and the lock shared with other nodes.
 */
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/failures.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/veldcom/error_log.h"
#include "kestrel/veldcom/internal/error_log.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/full_disk.h"
#include "support/raised_error.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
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
    // Two characters are enough for a text to be used as it stands: "ab" gives the text form, "X"
    // and "" the number form. The text wins even when an error number is set, as with 53 in the
    // second row. A minus sign takes the place of the blank before the number, hence "Error >-1".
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

// Texts from a hostile board (a drop file's lines, the path it names, a
// line's name) reach the log with their control bytes written visibly, so
// `cat DEBUG.MUL` never sets the sysop's title, clears his screen or writes
// his clipboard, and no text starts a line of its own.
TEST_F(ErrorLogTest, ControlBytesInTheTextsAreWrittenVisibly)
{
    struct Case {
        const char* name;
        std::string message;
        std::string title;
        std::string line;
    };
    const std::string title = "KESTREL 3.00 Node (001)";
    const std::string when = " Date >12-24-2026 10:00:00";
    // A control byte becomes "^" and the byte with bit 0x40 flipped: 0x1b gives "[", 0x07 gives
    // "G", NUL gives "@" and DEL, 0x7f, gives "?". Bytes from 0x80 up pass unchanged. The NUL row
    // passes its length, 6, because a plain literal would end at the NUL.
    const std::vector<Case> cases = {
        {"window title", "DOOR32.SYS comm type \x1b]0;owned\x07 names no line  ", title,
         "DOOR32.SYS comm type ^[]0;owned^G names no line  " + title + when},
        {"clipboard", "\x1b]52;c;cm0gLXJmIH4=\x1b\\ not found Error!", title,
         "^[]52;c;cm0gLXJmIH4=^[\\ not found Error!" + title + when},
        {"screen cleared", "Line /dev/\x1b[2J\x1b[H is no terminal  ", title,
         "Line /dev/^[[2J^[[H is no terminal  " + title + when},
        {"a line of its own", "x\r\nError > 0 File >forged\r\n", title,
         "x^M^JError > 0 File >forged^M^J" + title + when},
        {"NUL, TAB and DEL", std::string("a\0b\tc\x7f", 6), title, "a^@b^Ic^?" + title + when},
        {"the title", "", "DOOR\x1b[5n", "Error > 0 File >DOOR^[[5n" + when},
        {"CP437 letters stay", "\x80\xc9\xcd not found Error!", title,
         "\x80\xc9\xcd not found Error!" + title + when},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        door.error_message = c.message;
        door.door_title = c.title;
        set_current_error_number(0);
        EXPECT_EQ(error_log_line(), c.line);
    }
}

TEST_F(ErrorLogTest, EachFailureAppendsOneLineAndEndsTheDoor)
{
    write_file("OTHER.TXT", "x");
    // A file left open shows that log_error closes the door's files on its way out: the count must
    // be 0 afterwards.
    file_open_read("OTHER.TXT");
    door.error_message = "Invalid Baudrate Error!  ";
    EXPECT_EQ(run_door(log_error), 0);
    EXPECT_EQ(files_open_count(), 0);

    // The next run, a minute later, with the number form.
    reset_door_state();
    // No message is set after the reset, so the number form is used, and the new title tells the
    // two lines apart.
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
    // The log is found without regard to case: the lower-case file takes the line and no DEBUG.MUL
    // appears beside it.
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
    // The failed run may create the log but must leave no bytes in it. is_empty throws for a
    // missing file, so this also shows that the log exists.
    EXPECT_TRUE(std::filesystem::is_empty("DEBUG.MUL"));

    // A link in its place is not followed, to a file or to nowhere.
    std::filesystem::remove("DEBUG.MUL");
    write_file("elsewhere.log", "kept\r\n");
    for (const char* target : {"elsewhere.log", "nowhere.log"}) {
        SCOPED_TRACE(target);
        // remove takes away the link itself and not its target, and simply returns false in the
        // first round, when no log is there.
        std::filesystem::remove("DEBUG.MUL");
        std::filesystem::create_symlink(target, "DEBUG.MUL");
        EXPECT_EQ(raised_error_number([] { run_door(log_error); }), ERR_PATH_ACCESS);
    }
    EXPECT_EQ(read_file("elsewhere.log"), "kept\r\n");
    EXPECT_FALSE(std::filesystem::exists("nowhere.log"));
}

// On a full disk the part of the line that fitted is cut back: the log
// keeps whole lines, and the next node's line is not glued to a torn one.
TEST_F(ErrorLogTest, ALineThatDoesNotFitIsNotWrittenAtAll)
{
    write_file("DEBUG.MUL", "older\r\n");
    door.error_message = "CHAIN.TXT not found Error!";
    {
        // The 7 bytes already there plus 10 make room for 17, so only the first bytes of the new
        // line can fit.
        const FullDisk full(std::filesystem::file_size("DEBUG.MUL") + 10);
        EXPECT_EQ(raised_error_number([] { run_door(log_error); }), ERR_DISK_FULL);
    }
    EXPECT_EQ(read_file("DEBUG.MUL"), "older\r\n");
}

// Every writer takes the exclusive lock: a node holding it delays the line,
// which then lands whole after the holder's.
TEST_F(ErrorLogTest, TheLineWaitsForAnotherWriterHoldingTheLock)
{
    write_file("DEBUG.MUL", "");
    // A flock belongs to the open file description, so this separate open conflicts with the one
    // log_error makes, even within one process.
    const int holder = open("DEBUG.MUL", O_WRONLY | O_APPEND | O_CLOEXEC);
    // The lock is taken before the thread starts, so the door can't reach the log first.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    std::thread other_node([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(write(holder, "other\r\n", 7), 7);
        flock(holder, LOCK_UN);
    });
    door.error_message = "CHAIN.TXT not found Error!";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_door(log_error), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    other_node.join();
    close(holder);
    // The holder sleeps 200 ms, but its sleep may begin before start is read, so the check leaves
    // 50 ms of slack.
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_EQ(read_file("DEBUG.MUL"),
              "other\r\nCHAIN.TXT not found Error!KESTREL 3.00 Node (001) Date >12-24-2026 "
              "10:00:00\r\n");
}

} // namespace
