// The sysop's Alt keys on the built doors: on the console of a remote run
// they act at every wait of a door_run door and never reach it; in a local
// run, in the statistics door and from the caller they are keys.
#include "support/board_node.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/stats_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

const std::string WAITING = "Waiting: ";
const char* const ALT_U = "\x1bu";
const char* const ALT_D = "\x1b"
                          "d";
const char* const ALT_H = "\x1bh";
const char* const ALT_S = "\x1bs";
// 3540 s and 5 minutes, less the second or two the door ran.
const std::regex FIVE_MINUTES_MORE("Baud [^ ]+ 6[34] Min\\.");
const char* const WAITS[] = {"prompt", "pause", "idle", "field"};

// Reads the door's output until the sysop's terminal received text (the
// mirror writes only cells that changed).
bool wait_for_console(DoorProcess& door, const std::string& text, double seconds = 5.0)
{
    const auto start = std::chrono::steady_clock::now();
    while (door.console_received().find(text) == std::string::npos) {
        if (seconds_since(start) > seconds || !door.running())
            return false;
        door.wait_for_caller("\x01 never sent", 0.05);
    }
    return true;
}

class SysopKeysEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { write_chain(sample_chain_lines()); }

    void write_chain(const std::vector<std::string>& lines) const
    {
        write_file(scratch.path() / "CHAIN.TXT", crlf_lines(lines));
    }

    DoorRunOptions wait_door(const std::string& wait) const
    {
        DoorRunOptions run;
        run.binary = WAIT_DOOR_BINARY;
        run.node_directory = scratch.path();
        run.arguments = {"CHAIN.TXT", wait};
        return run;
    }

    ScratchDir scratch;
};

// 3540 s are 59 minutes: Alt-U twice and Alt-D once leave 5 more, shown at once;
// Alt-H then ends the call as a hang-up. The door saw none of the keys.
TEST_F(SysopKeysEndToEnd, AtEveryWaitTheKeysActAndNeverReachTheDoor)
{
    for (const char* wait : WAITS) {
        SCOPED_TRACE(wait);
        DoorProcess door(wait_door(wait));
        ASSERT_TRUE(door.wait_for_caller(WAITING)) << door.caller_received();
        door.send_console(ALT_U);
        ASSERT_TRUE(wait_for_console(door, "+5 MIN")) << door.console_received();
        // The mirror repaints the changed digits only: the snapshot shows the line.
        door.send_console(ALT_S);
        ASSERT_TRUE(wait_for_console(door, "SNAPSH")) << door.console_received();
        EXPECT_TRUE(
            std::regex_search(read_snapshot(door.snapshot_path()).row_text(25), FIVE_MINUTES_MORE));
        door.send_console(ALT_U);
        door.send_console(ALT_D);
        door.send_console(ALT_H);
        EXPECT_EQ(door.wait_exit(), 0) << door.output();
        const Snapshot snapshot = read_snapshot(door.snapshot_path());
        EXPECT_NE(snapshot.screen_text("\n").find("(**CARRIER DROPPED**)"), std::string::npos);
        EXPECT_TRUE(std::regex_search(snapshot.row_text(25), FIVE_MINUTES_MORE))
            << snapshot.row_text(25);
        EXPECT_EQ(door.caller_received().find("Wait over"), std::string::npos);
        EXPECT_EQ(door.caller_received().find("MIN"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(scratch.path() / "DEBUG.MUL"));
    }
}

TEST_F(SysopKeysEndToEnd, AltSWritesTheSnapshotWhileTheDoorWaits)
{
    DoorProcess door(wait_door("prompt"));
    ASSERT_TRUE(door.wait_for_caller(WAITING)) << door.caller_received();
    ASSERT_FALSE(std::filesystem::exists(door.snapshot_path()));
    door.send_console(ALT_S);
    // The mirror writes the cells that changed from the title's.
    ASSERT_TRUE(wait_for_console(door, "SNAPSH")) << door.console_received();
    ASSERT_TRUE(std::filesystem::exists(door.snapshot_path()));
    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    EXPECT_NE(snapshot.row_text(10).find(WAITING), std::string::npos);
    door.send_caller("x");
    EXPECT_EQ(door.wait_exit(), 0);
}

// Where the sysop's keys are no sysop keys, Alt-U is the key NUL + 22.
TEST_F(SysopKeysEndToEnd, InALocalRunTheyAreKeys)
{
    std::vector<std::string> lines = sample_chain_lines();
    lines[19] = lines[30] = "0";
    write_chain(lines);
    DoorRunOptions run = wait_door("idle");
    run.caller_line = CallerLine::stdio; // the sysop's terminal, the console
    run.console = false;
    run.console_variable = false;
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller("Waiting:")) << door.caller_received();
    door.send_caller(ALT_U);
    ASSERT_TRUE(door.wait_for_caller("^0^22")) << door.caller_received();
    EXPECT_EQ(door.wait_exit(), 0);
}

TEST_F(SysopKeysEndToEnd, TheCallersEscAndLetterAreTheCallersKeys)
{
    DoorProcess door(wait_door("idle"));
    ASSERT_TRUE(door.wait_for_caller(WAITING)) << door.caller_received();
    door.send_caller(ALT_H);
    ASSERT_TRUE(door.wait_for_caller("Wait over: ^27")) << door.caller_received();
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.caller_received().find("CARRIER"), std::string::npos);
}

TEST_F(SysopKeysEndToEnd, TheStatisticsPageTakesAnAltKeyAsAnyKey)
{
    write_page_node_files(scratch.path());
    DoorRunOptions run;
    run.binary = KESTREL_BINARY;
    run.node_directory = scratch.path();
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.caller_received();
    door.send_console(ALT_H);
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_NE(door.caller_received().find(PAGE_PROMPT_ERASE), std::string::npos);
}

} // namespace
