/*
 * Checks the platform clock in two set-ups. The first fixture takes the fake driver out, fixes the
 * time zone and compares the readings with what the C library says of the same instant; it puts
 * the zone and the fake back afterwards. The second leaves the fake clock in place and steps it by
 * hand, so its expected values are exact.
 */
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/wait.h"
#include "support/door_test.h"
#include "support/fakes.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <thread>

using namespace kestrel;

namespace {

// Runs with a fixed zone of UTC+5:30, written as a POSIX rule so no zone
// database is needed.
class SystemClockTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        const char* zone = std::getenv("TZ");
        had_zone_ = zone != nullptr;
        if (had_zone_)
            saved_zone_ = zone;
        // POSIX writes the offset as what must be added to local time to get UTC, so -5:30 means a
        // zone 5 hours 30 minutes ahead. The tzset call after it makes the C library take up the
        // new value.
        setenv("TZ", "IST-5:30", 1);
        tzset();
        clock_install(nullptr);
    }
    void TearDown() override
    {
        if (had_zone_)
            setenv("TZ", saved_zone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        fake_clock_install();
        DoorTest::TearDown();
    }

private:
    // Tells a TZ that was unset from one set to an empty text, so that TearDown can unset it
    // again.
    bool had_zone_ = false;
    std::string saved_zone_;
};

double seconds_of_text(const std::string& time)
{
    // Needs the fixed form HH:MM:SS: "03:04:05" gives 10800 + 240 + 5 = 11045.
    return std::stoi(time.substr(0, 2)) * 3600.0 + std::stoi(time.substr(3, 2)) * 60.0 +
           std::stoi(time.substr(6, 2));
}

// Distance on the 24-hour circle, so a test run at midnight does not fail.
double day_distance(double a, double b)
{
    // For 86399 and 1 the plain difference is 86398, and the way round midnight is 2, which is the
    // result.
    const double d = std::fabs(a - b);
    return std::fmin(d, 86400.0 - d);
}

TEST_F(SystemClockTest, TimeOfDayIsLocalWithItsFraction)
{
    timespec utc;
    clock_gettime(CLOCK_REALTIME, &utc);
    // The 5.5 hours are added before the last fmod, so the sum may pass midnight: 20:00 UTC is
    // 72000, plus 19800 is 91800, which leaves 5400, or 01:30.
    const double expected = std::fmod(utc.tv_sec % 86400 + utc.tv_nsec / 1e9 + 5.5 * 3600, 86400.0);
    const double day = clock_time_of_day();
    EXPECT_GE(day, 0.0);
    EXPECT_LT(day, 86400.0);
    EXPECT_LT(day_distance(day, expected), 0.5);

    // A fraction that is not always zero: two readings 30 ms apart differ.
    const double first = clock_time_of_day();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GT(day_distance(clock_time_of_day(), first), 0.02);
}

TEST_F(SystemClockTest, DateAndTimeTextsNameTheSameLocalInstant)
{
    const std::regex date_form("(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4}");
    const std::regex time_form("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]");

    const ClockStamp stamp = clock_stamp();
    EXPECT_TRUE(std::regex_match(stamp.date, date_form)) << stamp.date;
    EXPECT_TRUE(std::regex_match(stamp.time, time_form)) << stamp.time;
    // The stamp has whole seconds only, so up to one second is lost there, and a little more
    // passes between the two readings.
    EXPECT_LT(day_distance(seconds_of_text(stamp.time), clock_time_of_day()), 2.0);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char expected_date[16];
    std::strftime(expected_date, sizeof expected_date, "%m-%d-%Y", &local);
    if (local.tm_hour != 0 || local.tm_min != 0) { // the date cannot have turned meanwhile
        EXPECT_EQ(stamp.date, expected_date);
    }
}

TEST_F(SystemClockTest, MonotonicTimeMovesOn)
{
    const double first = clock_monotonic();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double elapsed = clock_monotonic() - first;
    EXPECT_GE(elapsed, 0.019);
    EXPECT_LT(elapsed, 5.0);
}

using ClockTest = DoorTest;

TEST_F(ClockTest, DayContinuousClockKeepsCountingPastMidnight)
{
    fake_clock().time_of_day = 86390.0; // 23:59:50
    // The start has to be marked while the time of day is still 86390, before the fake is moved
    // over midnight.
    clock_mark_start();
    fake_clock_advance(25.0);
    fake_clock().time_of_day = 15.0; // 00:00:15 of the next day
    EXPECT_DOUBLE_EQ(clock_time_of_day(), 15.0);
    // 86390 + 25 = 86415, the same instant as 15 seconds into the next day (86415 - 86400).
    EXPECT_DOUBLE_EQ(clock_day_continuous(), 86415.0);
}

TEST_F(ClockTest, AnInstalledDriverAnswersEveryReading)
{
    fake_clock().date = "01-02-2027";
    fake_clock().time = "03:04:05";
    const ClockStamp stamp = clock_stamp();
    EXPECT_EQ(stamp.date, "01-02-2027");
    EXPECT_EQ(stamp.time, "03:04:05");
    wait_idle(WAIT_PASS_MS);
    EXPECT_EQ(fake_clock().idle_calls, 1);
    EXPECT_DOUBLE_EQ(clock_monotonic(), 1000.0 + WAIT_PASS_MS / 1000.0);
}

} // namespace
