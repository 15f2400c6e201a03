// The sysop's keys while the caller reads nothing: the door waits for his
// full line, and the sysop's Alt keys act within the second there on every
// kind of line (Alt-C waits for the caller and says so); keys that arrive
// together each act at once.
#include "support/board_node.h"
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include <termios.h>

using namespace kestrel;

namespace {

using kestrel::PrintTo;
using Clock = std::chrono::steady_clock;

const char* const ALT_C = "\x1b"
                          "c";
const char* const ALT_H = "\x1bh";
const char* const ALT_S = "\x1bs";
const char* const ALT_U = "\x1bu";
constexpr double WITHIN_SECONDS = 1.0;

// Reads the door's output until the sysop's terminal received text (from
// byte from on); the seconds it took, or a negative number when it never
// came. The mirror paints the cells that changed only: a text is found
// where its cells all changed.
double seconds_until_console_shows(DoorProcess& door, const std::string& text, std::size_t from = 0)
{
    const auto start = Clock::now();
    while (door.console_received().find(text, from) == std::string::npos) {
        if (seconds_since(start) > 5.0 || !door.running())
            return -1.0;
        door.wait_for_console("\x01 never sent", 0.02);
    }
    return seconds_since(start);
}

struct LineCase {
    const char* name;
    CallerLine line;
};

class StalledCallerEndToEnd : public ::testing::TestWithParam<LineCase> {
protected:
    void SetUp() override
    {
        write_file(scratch.path() / "CHAIN.TXT", crlf_lines(sample_chain_lines()));
    }

    // The caller's line takes nothing from the start: the page waits in the
    // driver's transmit buffer.
    DoorRunOptions stalled_run() const
    {
        DoorRunOptions run;
        run.binary = WAIT_DOOR_BINARY;
        run.node_directory = scratch.path();
        run.arguments = {"CHAIN.TXT", "prompt"};
        run.caller_line = GetParam().line;
        run.caller_stalled = true;
        return run;
    }

    ScratchDir scratch;
};

TEST_P(StalledCallerEndToEnd, TheSysopsKeysActWithinTheSecond)
{
    DoorProcess door(stalled_run());
    // The mirror paints the cells that changed: the blank stays blank.
    ASSERT_GE(seconds_until_console_shows(door, "Waiting:"), 0.0) << door.console_received();
    door.send_console(ALT_U);
    const double more_time = seconds_until_console_shows(door, "MIN");
    std::printf("Alt-U shown %.3f s after it was pressed\n", more_time);
    EXPECT_GE(more_time, 0.0);
    EXPECT_LT(more_time, WITHIN_SECONDS);
    const auto pressed = Clock::now();
    door.send_console(ALT_H);
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_LT(record_seconds_to_end(pressed, "Alt-H"), WITHIN_SECONDS);
    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    EXPECT_NE(snapshot.screen_text("\n").find("(**CARRIER DROPPED**)"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "DEBUG.MUL"));
}

INSTANTIATE_TEST_SUITE_P(Lines, StalledCallerEndToEnd,
                         ::testing::Values(LineCase{"Device", CallerLine::named_device},
                                           LineCase{"Stdio", CallerLine::stdio},
                                           LineCase{"Socket", CallerLine::socket},
                                           LineCase{"Telnet", CallerLine::telnet_socket}),
                         CaseName{});

class ConsoleKeysEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(scratch.path() / "CHAIN.TXT", crlf_lines(sample_chain_lines()));
    }
    ScratchDir scratch;
};

// The wait door at its key prompt, its caller on a pseudo-terminal that
// takes nothing when stalled.
DoorProcess start_at_prompt(const std::filesystem::path& node, bool stalled = false)
{
    DoorRunOptions run;
    run.binary = WAIT_DOOR_BINARY;
    run.node_directory = node;
    run.arguments = {"CHAIN.TXT", "prompt"};
    run.caller_stalled = stalled;
    return DoorProcess(run);
}

// Keys one write brings are each taken at once, not when the status note of
// the one before has gone: ESC s ESC h hangs up within the second, and four
// Alt-U and a key end the prompt 20 minutes later within it.
TEST_F(ConsoleKeysEndToEnd, KeysThatArriveTogetherEachActAtOnce)
{
    {
        DoorProcess door = start_at_prompt(scratch.path());
        ASSERT_TRUE(door.wait_for_caller("Waiting: ")) << door.caller_received();
        const auto pressed = Clock::now();
        door.send_console(std::string(ALT_S) + ALT_H);
        EXPECT_EQ(door.wait_exit(), 0) << door.output();
        EXPECT_LT(record_seconds_to_end(pressed, "Alt-S and Alt-H together"), WITHIN_SECONDS);
    }
    DoorProcess door = start_at_prompt(scratch.path());
    ASSERT_TRUE(door.wait_for_caller("Waiting: ")) << door.caller_received();
    const auto pressed = Clock::now();
    door.send_console(std::string(ALT_U) + ALT_U + ALT_U + ALT_U + "x");
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_LT(record_seconds_to_end(pressed, "four Alt-U and a key"), WITHIN_SECONDS);
    // 3540 s and 20 minutes, less the second or two the door ran.
    const std::string status = read_snapshot(door.snapshot_path()).row_text(25);
    EXPECT_TRUE(std::regex_search(status, std::regex("Baud [^ ]+ 7[89] Min\\."))) << status;
}

// A caller who types into the chat and reads nothing: the sysop's ESC still
// ends it within the second, and Alt-H then ends the call.
TEST_F(ConsoleKeysEndToEnd, EscEndsAChatWithACallerWhoTypesAndReadsNothing)
{
    DoorProcess door = start_at_prompt(scratch.path());
    ASSERT_TRUE(door.wait_for_caller("Waiting: ")) << door.caller_received();
    door.send_console(ALT_C);
    ASSERT_TRUE(door.wait_for_caller("Chat with the sysop")) << door.caller_received();
    tcflow(door.caller_terminal()->slave(), TCOOFF); // as the caller's XOFF stops it
    // The echo of the first finds the line full; the rest wait on the line.
    door.send_caller(std::string(2000, 'a'));
    door.wait_for_console("\x01 never sent", 0.3);
    ASSERT_NE(door.console_received().find("\x1b[0;96;40ma"), std::string::npos);
    const std::size_t before_esc = door.console_received().size();
    door.send_console("\x1b");
    // The page is back on the sysop's screen.
    const double chat_over = seconds_until_console_shows(door, "Inside the box", before_esc);
    std::printf("the chat ended %.3f s after ESC\n", chat_over);
    EXPECT_GE(chat_over, 0.0);
    EXPECT_LT(chat_over, WITHIN_SECONDS);
    door.send_console(ALT_H);
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
}

// The chat would talk to a caller who reads nothing: it waits, and says so
// at once. (On a pseudo-terminal, whose stopped output stays stopped: a
// socket's buffers may grow and take the page after all, and the chat then
// opens.)
TEST_F(ConsoleKeysEndToEnd, AltCWaitsForACallerWhoReadsNothingAndSaysSo)
{
    DoorProcess door = start_at_prompt(scratch.path(), true);
    ASSERT_GE(seconds_until_console_shows(door, "Waiting:"), 0.0) << door.console_received();
    // A key before the door's first look for input is the door's to act on.
    door.wait_for_console("\x01 never sent", 0.3);
    door.send_console(ALT_C);
    const double chat_waits = seconds_until_console_shows(door, "WAITS");
    std::printf("Alt-C's note shown %.3f s after it was pressed\n", chat_waits);
    EXPECT_GE(chat_waits, 0.0);
    EXPECT_LT(chat_waits, WITHIN_SECONDS);
    EXPECT_EQ(door.console_received().find("Chat with the sysop"), std::string::npos);
    door.send_console(ALT_H);
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
}

} // namespace
