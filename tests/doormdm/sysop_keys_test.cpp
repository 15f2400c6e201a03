// The sysop's Alt keys at the door's waits, over the fake keyboard, clock
// and line: which act, where, and what each does.
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/door_run.h"
#include "kestrel/doormdm/internal/sysop_keys.h"
#include "kestrel/doormdm/status_line.h"
#include "kestrel/platform/internal/key_sequences.h"
#include "kestrel/veldcom/key_prompt.h"
#include "kestrel/veldcom/keys.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace kestrel;

namespace {

std::string alt(unsigned char scan)
{
    return key_sequence_extended_key(scan);
}

class SysopKeysTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        unsetenv("KESTREL_SCREEN_DUMP");
        door.direct_local_output = FLAG_ON;
        door.status_line_on = FLAG_ON;
        door.door_title = "TITLE";
        door.user_name = "JOHN DOE";
        door.caller_baud = 2400;
        std::int32_t seconds = 600;
        start_time_limit(seconds);
    }
    void TearDown() override
    {
        unsetenv("KESTREL_SCREEN_DUMP");
        DoorTest::TearDown();
    }
};

// In a remote run the Alt keys act and the prompt waits on; the other Alt
// letters, and every key of a local run or of a door whose sysop keys are
// its own, are keys.
TEST_F(SysopKeysTest, AltKeysActInARemoteRunAndAreKeysOtherwise)
{
    struct Case {
        bool local;
        bool registered;
        std::string key;
        bool acts;
    };
    const Case cases[] = {
        {false, true, alt(SCAN_ALT_U), true},
        {false, true, alt(SCAN_ALT_D), true},
        {false, true, alt(SCAN_ALT_S), true},
        {false, true, alt(45), false},
        {false, true, "u", false},
        {true, true, alt(SCAN_ALT_U), false},
        {false, false, alt(SCAN_ALT_U), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.key.back()));
        reset_door_state();
        std::int32_t seconds = 600;
        start_time_limit(seconds);
        if (test.local)
            run_locally();
        else
            open_scripted_line();
        if (test.registered)
            door_keep_time_and_sysop_keys();
        fake_keyboard() = {test.key};
        EXPECT_EQ(door_inkey(), test.acts ? "" : test.key);
    }
}

TEST_F(SysopKeysTest, AltUAndAltDMoveTheTimeByFiveMinutesShownAtOnce)
{
    open_scripted_line();
    door_keep_time_and_sysop_keys();
    const std::int32_t end = door.time_limit_end;
    fake_keyboard() = {alt(SCAN_ALT_U), alt(SCAN_ALT_U), alt(SCAN_ALT_D), "x"};
    press_any_key();
    EXPECT_EQ(door.time_limit_end, end + 300);
    EXPECT_EQ(door.seconds_left, 900);
    const std::string status = screen_row_text(25);
    EXPECT_NE(status.find("15 Min."), std::string::npos) << status;
    EXPECT_EQ(status.substr(80 - 6), "-5 MIN");
    EXPECT_EQ(scripted_line().sent.find("MIN"), std::string::npos);
}

TEST_F(SysopKeysTest, AltSWritesTheSnapshotWhereTheSysopSaysOrInTheNodesFolder)
{
    open_scripted_line();
    door_keep_time_and_sysop_keys();
    door.drop_file_directory = (scratch.path() / "node/").string();
    std::filesystem::create_directories(scratch.path() / "node");
    fake_keyboard() = {alt(SCAN_ALT_S)};
    EXPECT_EQ(door_inkey(), "");
    const std::filesystem::path in_node = scratch.path() / "node" / SYSOP_SNAPSHOT_FILE;
    ASSERT_TRUE(std::filesystem::exists(in_node));
    EXPECT_EQ(read_file(in_node).rfind("KESTREL SCREEN 80x25\n", 0), 0u);
    EXPECT_NE(screen_row_text(25).find("SNAPSHOT"), std::string::npos);

    const std::filesystem::path named = scratch.path() / "named.txt";
    setenv("KESTREL_SCREEN_DUMP", named.c_str(), 1);
    fake_keyboard() = {alt(SCAN_ALT_S)};
    EXPECT_EQ(door_inkey(), "");
    EXPECT_TRUE(std::filesystem::exists(named));

    setenv("KESTREL_SCREEN_DUMP", (scratch.path() / "missing" / "x.txt").c_str(), 1);
    fake_keyboard() = {alt(SCAN_ALT_S)};
    EXPECT_EQ(door_inkey(), "");
    EXPECT_NE(screen_row_text(25).find("NO SNAPSHOT"), std::string::npos);
}

// What the line does with it is hang_up's: a scripted line keeps its carrier
// through the DTR sequence; the end-to-end test sees the call end.
TEST_F(SysopKeysTest, AltHHangsTheCallerUp)
{
    open_scripted_line();
    door_keep_time_and_sysop_keys();
    fake_keyboard() = {alt(SCAN_ALT_H)};
    ASSERT_EQ(scripted_line().dtr, -1);
    const double before = fake_clock().monotonic;
    EXPECT_EQ(door_inkey(), "");
    EXPECT_EQ(scripted_line().dtr, 1);
    EXPECT_NEAR(fake_clock().monotonic - before, 3.0, 0.05);
    EXPECT_EQ(door.wait_rules.held, FLAG_OFF);
}

} // namespace
