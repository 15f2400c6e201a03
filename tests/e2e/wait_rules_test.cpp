// What every wait of a door on the library keeps, on the built doors: a
// caller who sends nothing is warned and ended (door_run's doors and the
// statistics door), and door_run's doors end at the caller's time limit in
// every wait, each with and without trap_events.
#include "support/board_node.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/stats_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

using Clock = std::chrono::steady_clock;

// 3 s: shorter than the warning, so it warns at once.
constexpr const char* SHORT_IDLE_MINUTES = "0.05";
constexpr double SHORT_IDLE_SECONDS = 3.0;
constexpr double ENDING_PAUSE_SECONDS = 2.0;
const std::string IDLE_EXPIRED = "Idle Has EXPIRED";
const std::string TIME_EXPIRED = "Time Has EXPIRED";
const std::string WAITING = "Waiting: ";

const char* const WAITS[] = {"prompt", "pause", "idle", "field"};

class WaitRulesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { write_chain_with_seconds("    3540.00"); }

    void write_chain_with_seconds(const std::string& seconds) const
    {
        std::vector<std::string> lines = sample_chain_lines();
        lines.at(15) = seconds;
        write_file(scratch.path() / "CHAIN.TXT", crlf_lines(lines));
    }

    DoorRunOptions wait_door(const std::string& wait, bool trap = false) const
    {
        DoorRunOptions run;
        run.binary = WAIT_DOOR_BINARY;
        run.node_directory = scratch.path();
        run.arguments = {"CHAIN.TXT", wait};
        if (trap)
            run.arguments.push_back("trap");
        return run;
    }

    ScratchDir scratch;
};

bool snapshot_shows(const Snapshot& snapshot, const std::string& text)
{
    return snapshot.screen_text("\n").find(text) != std::string::npos;
}

// Every wait of a door_run door ends an idle caller after the warning: a bell
// each side, the seconds on the sysop's status line, nothing else on the
// caller's page until the ending.
TEST_F(WaitRulesEndToEnd, AnIdleCallerIsWarnedAndEndedInEveryWait)
{
    for (const char* wait : WAITS) {
        SCOPED_TRACE(wait);
        DoorRunOptions run = wait_door(wait);
        run.environment = {{"KESTREL_IDLE_MINUTES", SHORT_IDLE_MINUTES}};
        DoorProcess door(run);
        ASSERT_TRUE(door.wait_for_caller(WAITING)) << door.caller_received();
        const auto waiting = Clock::now();
        ASSERT_TRUE(door.wait_for_caller(IDLE_EXPIRED)) << door.caller_received();
        EXPECT_EQ(door.wait_exit(), 0) << door.output();
        const double seconds = record_seconds_to_end(waiting, "the wait began");
        EXPECT_GT(seconds, SHORT_IDLE_SECONDS + ENDING_PAUSE_SECONDS - 0.5);
        EXPECT_LT(seconds, SHORT_IDLE_SECONDS + ENDING_PAUSE_SECONDS + 2.0);

        const std::string& sent = door.caller_received();
        const std::string after_wait = sent.substr(sent.find(WAITING) + WAITING.size());
        // The bell alone, the ending's line ends right after it.
        EXPECT_EQ(std::count(after_wait.begin(), after_wait.end(), '\a'), 1);
        const std::size_t bell = after_wait.find("\a\r\n\r\n");
        ASSERT_NE(bell, std::string::npos) << after_wait;
        EXPECT_LT(after_wait.find(IDLE_EXPIRED) - bell, 40u);
        EXPECT_EQ(after_wait.find("Wait over"), std::string::npos);
        EXPECT_NE(door.console_received().find('\a'), std::string::npos);
        EXPECT_NE(door.console_received().find("IDLE "), std::string::npos);
        EXPECT_TRUE(snapshot_shows(read_snapshot(door.snapshot_path()), IDLE_EXPIRED));
        EXPECT_FALSE(std::filesystem::exists(scratch.path() / "DEBUG.MUL"));
    }
}

TEST_F(WaitRulesEndToEnd, WithTrapEventsTheIdleLimitIsError254ToTheDoorsTrap)
{
    DoorRunOptions run = wait_door("prompt", true);
    run.environment = {{"KESTREL_IDLE_MINUTES", SHORT_IDLE_MINUTES}};
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller("Trapped 254")) << door.caller_received();
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_EQ(door.caller_received().find("EXPIRED"), std::string::npos);
}

// A caller who keeps typing is not idle: keys a second apart outlast the
// limit, then the caller stops and is ended.
TEST_F(WaitRulesEndToEnd, EachOfTheCallersKeysStartsTheCountAgain)
{
    DoorRunOptions run = wait_door("field");
    run.environment = {{"KESTREL_IDLE_MINUTES", SHORT_IDLE_MINUTES}};
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller("Type:")) << door.caller_received();
    for (const char* key : {"a", "b", "c", "d", "e"}) {
        ASSERT_FALSE(door.wait_for_caller(IDLE_EXPIRED, 1.0)) << key;
        door.send_caller(key);
    }
    ASSERT_TRUE(door.wait_for_caller(IDLE_EXPIRED)) << door.caller_received();
    EXPECT_EQ(door.wait_exit(), 0);
}

// The sysop's terminal is no caller in a remote run: its keys do not count.
TEST_F(WaitRulesEndToEnd, TheSysopsKeysDoNotKeepARemoteCallerIn)
{
    DoorRunOptions run = wait_door("pause");
    run.environment = {{"KESTREL_IDLE_MINUTES", SHORT_IDLE_MINUTES}};
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller(WAITING)) << door.caller_received();
    const auto waiting = Clock::now();
    for (int press = 0; press < 3; ++press) {
        door.send_console("z");
        if (door.wait_for_caller(IDLE_EXPIRED, 1.0))
            break;
    }
    ASSERT_TRUE(door.wait_for_caller(IDLE_EXPIRED)) << door.caller_received();
    EXPECT_LT(seconds_since(waiting), SHORT_IDLE_SECONDS + 1.0);
    EXPECT_EQ(door.wait_exit(), 0);
}

TEST_F(WaitRulesEndToEnd, TheStatisticsPageNoLongerHoldsTheNodeForAnIdleCaller)
{
    write_page_node_files(scratch.path());
    DoorRunOptions run;
    run.binary = KESTREL_BINARY;
    run.node_directory = scratch.path();
    run.environment = {{"KESTREL_IDLE_MINUTES", SHORT_IDLE_MINUTES}};
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.caller_received();
    ASSERT_TRUE(door.wait_for_caller(IDLE_EXPIRED)) << door.caller_received();
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
}

// The time limit ends every wait of a door_run door, not only field_input.
TEST_F(WaitRulesEndToEnd, TheTimeLimitEndsEveryWaitOfADoorRunDoor)
{
    write_chain_with_seconds("4");
    for (const char* wait : WAITS) {
        SCOPED_TRACE(wait);
        DoorProcess door(wait_door(wait));
        ASSERT_TRUE(door.wait_for_caller(WAITING)) << door.caller_received();
        ASSERT_TRUE(door.wait_for_caller(TIME_EXPIRED)) << door.caller_received();
        EXPECT_EQ(door.wait_exit(), 0) << door.output();
        EXPECT_EQ(door.caller_received().find("Wait over"), std::string::npos);
    }
    DoorProcess trapped(wait_door("idle", true));
    ASSERT_TRUE(trapped.wait_for_caller("Trapped 254")) << trapped.caller_received();
    EXPECT_EQ(trapped.wait_exit(), 0);
}

// A caller who stops reading (the line's output stopped before the start,
// so the page's first bytes find it full) does not hold the node: the wait
// for the full line keeps the caller's time, and the door ends as at any
// expired time, and the idle limit, and the line counts as lost.
TEST_F(WaitRulesEndToEnd, ACallerWhoStopsReadingIsEndedByTheLimits)
{
    struct Case {
        const char* name;
        const char* seconds;
        const char* idle_minutes;
        const char* shown;
    };
    const Case cases[] = {
        {"time limit", "3", "5", TIME_EXPIRED.c_str()},
        {"idle limit", "3540.00", SHORT_IDLE_MINUTES, "(**CARRIER DROPPED**)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_chain_with_seconds(c.seconds);
        DoorRunOptions run = wait_door("prompt");
        run.caller_stalled = true;
        run.environment = {{"KESTREL_IDLE_MINUTES", c.idle_minutes}};
        const auto start = Clock::now();
        DoorProcess door(run);
        EXPECT_EQ(door.wait_exit(15), 0) << door.output();
        const double seconds = record_seconds_to_end(start, "the start");
        EXPECT_LT(seconds, SHORT_IDLE_SECONDS + ENDING_PAUSE_SECONDS + 2.0);
        EXPECT_TRUE(snapshot_shows(read_snapshot(door.snapshot_path()), c.shown))
            << read_snapshot(door.snapshot_path()).screen_text("\n");
    }
}

} // namespace
