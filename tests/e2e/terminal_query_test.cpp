// Asking the caller's terminal when it does not answer, or answers late or
// cut short: the door asks for a bounded time, goes on with what the drop
// file says, and no part of an answer ever reaches it as keys. The test is
// the caller's terminal, answering or not as each case says.
#include "support/board_node.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace kestrel {
namespace {

class TerminalQueryTest : public ::testing::Test {
protected:
    DoorProcess start() const
    {
        write_file(scratch.path() / "CHAIN.TXT", crlf_lines(sample_chain_lines()));
        DoorRunOptions run;
        run.binary = AUTHOR_DOOR_BINARY;
        run.node_directory = scratch.path();
        run.arguments = {"CHAIN.TXT", "terminal"};
        run.console = false;
        return DoorProcess(run);
    }

    ScratchDir scratch;
};

// One request, unanswered: the door goes on within its second, as the
// drop file says (ANSI), nothing measured.
TEST_F(TerminalQueryTest, NoAnswerEndsTheAskingWithinItsTime)
{
    const auto started = std::chrono::steady_clock::now();
    DoorProcess door = start();
    ASSERT_TRUE(door.wait_for_caller("then a key", 5)) << door.caller_received();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
    EXPECT_NE(door.caller_received().find(
                  "Terminal: ansi false rows 0 columns 0 utf8 false ansi_enabled true"),
              std::string::npos)
        << door.caller_received();
    door.send_caller("k");
    ASSERT_TRUE(door.wait_for_caller("Result: [k]")) << door.caller_received();
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
}

// The answer comes after the door stopped waiting, first the start of one
// that stops short, then a whole one: the key after them is the key read.
TEST_F(TerminalQueryTest, LateAndCutShortAnswersAreNoKeys)
{
    DoorProcess door = start();
    ASSERT_TRUE(door.wait_for_caller("then a key", 5)) << door.caller_received();
    door.send_caller("\x1b[24;");
    ASSERT_FALSE(door.wait_for_caller("Result:", 0.3)) << door.caller_received();
    door.send_caller("\x1b[24;80R");
    ASSERT_FALSE(door.wait_for_caller("Result:", 0.3)) << door.caller_received();
    door.send_caller("k");
    ASSERT_TRUE(door.wait_for_caller("Result: [k]")) << door.caller_received();
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
}

// A caller who hangs up while the door asks ends the door as any wait does.
TEST_F(TerminalQueryTest, AHangUpWhileAskingEndsTheDoor)
{
    DoorProcess door = start();
    ASSERT_TRUE(door.wait_for_caller("\x1b[6n", 5)) << door.caller_received();
    door.hang_up_caller();
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_EQ(door.caller_received().find("Terminal:"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "DEBUG.MUL"));
}

} // namespace
} // namespace kestrel
