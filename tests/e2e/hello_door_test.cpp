// The example door as a door author builds it, run end to end as boards run
// it. KESTREL_HELLO_DOOR names a hello_door built outside the tree against
// the installed library (make check sets it); otherwise the tree's own.
#include "support/door_process.h"
#include "support/door_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path EXAMPLES = fs::path(KESTREL_SOURCE_DIR) / "examples";
const std::string QUESTION = "What should we call you?";
const std::string ANSWER = "Pleased to meet you, Nighthawk!";

fs::path hello_door_binary()
{
    const char* outside = std::getenv("KESTREL_HELLO_DOOR");
    return outside != nullptr ? fs::path(outside) : fs::path(HELLO_DOOR_BINARY);
}

bool snapshot_shows(const Snapshot& snapshot, const std::string& text)
{
    for (int row = 1; row <= 24; ++row) {
        if (snapshot.row_text(row).find(text) != std::string::npos)
            return true;
    }
    return false;
}

class HelloDoorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(EXAMPLES / "welcome.ans", door_directory() / "welcome.ans");
    }

    const fs::path& door_directory() const { return scratch.path(); }

    DoorRunOptions options(CallerLine caller_line, std::vector<std::string> arguments) const
    {
        DoorRunOptions run;
        run.binary = hello_door_binary();
        run.node_directory = door_directory();
        run.arguments = std::move(arguments);
        run.line_variable.clear();
        run.caller_line = caller_line;
        run.console = false;
        run.console_variable = false;
        return run;
    }

    // The caller (or the sysop, in a local run) answers the question and
    // the key prompt; the door ends as it should.
    static void answer_and_end(DoorProcess& door)
    {
        ASSERT_TRUE(door.wait_for_caller(QUESTION)) << door.caller_received();
        door.send_caller("nighthawk\r");
        ASSERT_TRUE(door.wait_for_caller("Nighthawk!")) << door.caller_received();
        door.send_caller("x");
        EXPECT_EQ(door.wait_exit(), 0) << door.output();
        EXPECT_TRUE(snapshot_shows(read_snapshot(door.snapshot_path()), ANSWER));
        EXPECT_FALSE(fs::exists(door.snapshot_path().parent_path() / "DEBUG.MUL"));
    }

    ScratchDir scratch;
};

// Connection rate 0: the sysop at the keyboard of standard input/output.
TEST_F(HelloDoorTest, RunsLocallyOnTheSysopsTerminal)
{
    fs::copy_file(EXAMPLES / "node" / "CHAIN.TXT", door_directory() / "CHAIN.TXT");
    DoorProcess door(options(CallerLine::stdio, {"CHAIN.TXT"}));
    answer_and_end(door);
    // The sysop's terminal shows the mirror: the status line with the title.
    EXPECT_NE(door.caller_received().find("HELLO DOOR"), std::string::npos);
}

} // namespace
