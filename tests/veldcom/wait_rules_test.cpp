// The limits every wait keeps (the idle limit with its warning, the caller's
// time) and the status notes, over the fake clock, keyboard and line; the
// layers above are a recorder of the events the waits report.
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/serial/internal/linux_driver.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/error_log.h"
#include "kestrel/veldcom/internal/keys.h"
#include "kestrel/veldcom/internal/wait_rules.h"
#include "kestrel/veldcom/key_prompt.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/output.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

struct Reported {
    WaitEvent event;
    double at; // monotonic
    std::optional<int> warning_seconds;
};

std::vector<Reported> reported;

// A wait's pass is rounded up to whole milliseconds.
constexpr double A_MILLISECOND = 1.001e-3;

// An expiry ends the wait as an ending would, so the test sees where.
struct LimitEnded {};

void record(WaitEvent event)
{
    reported.push_back({event, clock_monotonic(), idle_warning_seconds()});
    if (event == WaitEvent::time_expired || event == WaitEvent::idle_expired)
        throw LimitEnded{};
}

int count_of(WaitEvent event)
{
    int count = 0;
    for (const Reported& report : reported)
        count += report.event == event ? 1 : 0;
    return count;
}

class WaitRulesTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        unsetenv(IDLE_MINUTES_VARIABLE);
        reported.clear();
        door.wait_rules.act = record;
        door.wait_rules.last_input = clock_monotonic();
        start = clock_monotonic();
    }
    void TearDown() override
    {
        unsetenv(IDLE_MINUTES_VARIABLE);
        DoorTest::TearDown();
    }

    // The seconds from the test's start to the wait's end by a limit.
    double seconds_until_limit_ends(void (*wait)())
    {
        EXPECT_THROW(wait(), LimitEnded);
        return clock_monotonic() - start;
    }

    static void prompt() { press_any_key(); }

    double start = 0.0;
};

struct IdleSetting {
    double door_minutes;
    const char* sysop_value; // nullptr: KESTREL_IDLE_MINUTES unset
    double seconds;
};

TEST_F(WaitRulesTest, TheSysopsMinutesWinOverTheDoorsWhenTheyAreANumber)
{
    const double none = INFINITY;
    const IdleSetting settings[] = {
        {5, nullptr, 300}, {5, "0.75", 45},    {5, "0", none}, {2, "ten", 120}, {2, "-1", 120},
        {2, "1.5x", 120},  {0, nullptr, none}, {0, "2", 120},  {5, "", 300},
    };
    for (const IdleSetting& setting : settings) {
        door.idle_minutes = setting.door_minutes;
        if (setting.sysop_value != nullptr)
            setenv(IDLE_MINUTES_VARIABLE, setting.sysop_value, 1);
        else
            unsetenv(IDLE_MINUTES_VARIABLE);
        EXPECT_EQ(idle_limit_seconds(), setting.seconds)
            << setting.door_minutes << " / "
            << (setting.sysop_value ? setting.sysop_value : "unset");
    }
}

// The wait for the line to take output gets the same limits, as data: the
// caller's time where kept (held or not) and the idle limit as the longest
// a line may take nothing.
TEST_F(WaitRulesTest, EveryWaitHandsItsLimitsDownToTheWaitForOutput)
{
    struct Case {
        Flag time_limit;
        Flag idle_limit;
        Flag held;
        double give_up_in; // seconds from now; infinity: none
        double stall_seconds;
    };
    const double none = INFINITY;
    const Case cases[] = {
        {FLAG_OFF, FLAG_OFF, FLAG_OFF, none, none},
        {FLAG_ON, FLAG_OFF, FLAG_OFF, 10, none},
        {FLAG_OFF, FLAG_ON, FLAG_OFF, none, 120},
        {FLAG_ON, FLAG_ON, FLAG_ON, 10, 120}, // an ending's message is not waited for past them
    };
    for (const Case& c : cases) {
        door.wait_rules.time_limit = c.time_limit;
        door.wait_rules.idle_limit = c.idle_limit;
        door.wait_rules.held = c.held;
        door.idle_minutes = 2;
        door.time_limit_end = static_cast<std::int32_t>(std::lround(clock_day_continuous())) + 10;
        const double expected_give_up =
            c.give_up_in + clock_monotonic() +
            (std::lround(clock_day_continuous()) - clock_day_continuous());
        keep_wait_rules();
        const OutputLimits& limits = linux_driver_state().output_limits;
        if (std::isinf(expected_give_up))
            EXPECT_EQ(limits.give_up_at, expected_give_up) << c.time_limit << c.idle_limit;
        else
            EXPECT_NEAR(limits.give_up_at, expected_give_up, 1e-6) << c.time_limit << c.idle_limit;
        EXPECT_EQ(limits.stall_seconds, c.stall_seconds) << c.time_limit << c.idle_limit;
    }
}

// The caller's time ran out while the line took nothing: the door ends as at
// an expired time, not with a failed write.
TEST_F(WaitRulesTest, AWriteGivenUpAtTheTimeLimitEndsAsAnExpiredTime)
{
    open_scripted_line();
    scripted_line().failing_writes = -1;
    door.wait_rules.time_limit = FLAG_ON;
    door.time_limit_end = static_cast<std::int32_t>(std::lround(clock_day_continuous())) - 1;
    EXPECT_THROW(remote_send("x"), LimitEnded);
    EXPECT_EQ(count_of(WaitEvent::time_expired), 1);
    EXPECT_FALSE(std::filesystem::exists(ERROR_LOG_NAME));
}

TEST_F(WaitRulesTest, AnIdleCallerIsWarnedThenEndedAtTheLimit)
{
    open_scripted_line();
    door.wait_rules.idle_limit = FLAG_ON;
    door.idle_minutes = 1.0;
    EXPECT_NEAR(seconds_until_limit_ends(prompt), 60.0, A_MILLISECOND);

    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back().event, WaitEvent::idle_expired);
    EXPECT_EQ(count_of(WaitEvent::idle_expired), 1);
    EXPECT_EQ(count_of(WaitEvent::idle_warning), 1);
    EXPECT_EQ(reported.front().event, WaitEvent::idle_warning);
    EXPECT_NEAR(reported.front().at - start, 30.0, A_MILLISECOND);
    // The countdown redraws the status line once a second from 30 down.
    std::vector<int> shown;
    for (const Reported& report : reported) {
        if (report.event == WaitEvent::status_changed) {
            ASSERT_TRUE(report.warning_seconds.has_value());
            shown.push_back(*report.warning_seconds);
            EXPECT_NEAR(report.at - start, 60.0 - *report.warning_seconds, A_MILLISECOND);
        }
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 30);
    EXPECT_EQ(shown.back(), 1);
    EXPECT_EQ(shown.size(), 30u);
    // The caller's page gets nothing from the waits.
    EXPECT_EQ(scripted_line().sent.find("\a"), std::string::npos);
}

TEST_F(WaitRulesTest, ALimitShorterThanTheWarningWarnsAtOnce)
{
    open_scripted_line();
    door.wait_rules.idle_limit = FLAG_ON;
    setenv(IDLE_MINUTES_VARIABLE, "0.1", 1);
    EXPECT_NEAR(seconds_until_limit_ends(prompt), 6.0, A_MILLISECOND);
    ASSERT_GE(reported.size(), 3u);
    EXPECT_EQ(reported[0].event, WaitEvent::idle_warning);
    EXPECT_EQ(reported[1].event, WaitEvent::status_changed);
    EXPECT_NEAR(reported[1].at, start, 1e-6);
    EXPECT_EQ(reported[1].warning_seconds, 6);
}

// Which keys count: the caller's in a remote run, the sysop's in a local one.
TEST_F(WaitRulesTest, OnlyTheCallersKeysCountRemotelyAndTheSysopsLocally)
{
    struct Case {
        bool local;
        const char* local_key;
        const char* caller_byte;
        bool counts;
    };
    const Case cases[] = {
        {false, "", "x", true},
        {false, "s", "", false},
        {true, "s", "", true},
    };
    for (const Case& test : cases) {
        reset_door_state();
        door.wait_rules.last_input = clock_monotonic();
        if (test.local)
            run_locally();
        else
            open_scripted_line();
        fake_clock_advance(10.0);
        if (*test.local_key != '\0')
            fake_keyboard().push_back(test.local_key);
        for (const char* byte = test.caller_byte; *byte != '\0'; ++byte)
            scripted_line().incoming.push_back(static_cast<unsigned char>(*byte));
        EXPECT_FALSE(door_inkey().empty());
        EXPECT_EQ(door.wait_rules.last_input == clock_monotonic(), test.counts)
            << test.local_key << test.caller_byte;
    }
}

TEST_F(WaitRulesTest, AKeyEndsTheWarningAndTheCountStartsAgain)
{
    open_scripted_line();
    door.wait_rules.idle_limit = FLAG_ON;
    door.idle_minutes = 1.0;
    fake_clock_advance(45.0);
    keep_wait_rules();
    EXPECT_EQ(idle_warning_seconds(), 15);
    reported.clear();
    scripted_line().incoming.push_back('k');
    EXPECT_EQ(door_inkey(), "k");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].event, WaitEvent::status_changed);
    EXPECT_EQ(reported[0].warning_seconds, std::nullopt);
    EXPECT_NEAR(wait_rules_deadline() - clock_monotonic(), 30.0, 1e-6);
}

TEST_F(WaitRulesTest, TheTimeLimitEndsEveryWaitWhenKeptAndWakesItOtherwise)
{
    open_scripted_line();
    door.time_limit_end = static_cast<std::int32_t>(std::lround(clock_day_continuous())) + 10;
    auto pause = [] { pause_seconds(30); };
    pause();
    EXPECT_TRUE(reported.empty());

    door.time_limit_end = static_cast<std::int32_t>(std::lround(clock_day_continuous())) + 10;
    start = clock_monotonic();
    door.wait_rules.time_limit = FLAG_ON;
    EXPECT_THROW(pause(), LimitEnded);
    EXPECT_NEAR(clock_monotonic() - start, 10.0, 0.5);
    EXPECT_EQ(reported.back().event, WaitEvent::time_expired);
}

TEST_F(WaitRulesTest, HeldRulesKeepNoLimit)
{
    open_scripted_line();
    door.wait_rules.idle_limit = FLAG_ON;
    door.wait_rules.time_limit = FLAG_ON;
    door.wait_rules.held = FLAG_ON;
    door.idle_minutes = 0.1;
    door.time_limit_end = static_cast<std::int32_t>(std::lround(clock_day_continuous())) + 1;
    pause_seconds(20);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(wait_rules_deadline(), NO_DEADLINE);
}

TEST_F(WaitRulesTest, ANoteShowsForAMomentThenTheStatusLineIsRedrawn)
{
    open_scripted_line();
    show_status_note("+5 MIN");
    EXPECT_EQ(status_note(), "+5 MIN");
    EXPECT_NEAR(wait_rules_deadline() - clock_monotonic(), NOTE_SECONDS, 1e-6);
    reported.clear();
    pause_seconds(5);
    EXPECT_EQ(status_note(), "");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NEAR(reported[0].at - start, NOTE_SECONDS, A_MILLISECOND);
}

} // namespace
