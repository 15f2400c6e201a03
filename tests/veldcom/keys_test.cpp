// Keys from both sides and the pause of whole seconds, over the fake
// keyboard, the scripted line and the fake clock.
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/serial/internal/serial_keys.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/internal/keys.h"
#include "kestrel/veldcom/keys.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/timed_keyboard.h"

#include <cmath>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// Error numbers that reached the trap, in order. SetUp empties it, so a test sees only its own.
std::vector<int> trapped;

// How far past its end a pause may run: one idle pass in seconds, plus a microsecond for rounding
// in the summed steps.
constexpr double ONE_PASS = WAIT_PASS_MS / 1000.0 + 1e-6;

// Returns to the code that raised the error, so tests can check what that code does next.
void record_and_continue(int number)
{
    trapped.push_back(number);
}

// An extended key is two bytes, NUL and the scan code. The NUL is built by count, since the
// literal "\0" would convert to an empty string.
std::string extended(int scan)
{
    return std::string(1, '\0') + static_cast<char>(scan);
}

class KeysTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        trapped.clear();
        set_numbered_error_trap(record_and_continue);
    }

    void type_remotely(const std::string& bytes)
    {
        for (unsigned char byte : bytes)
            scripted_line().incoming.push_back(byte);
    }
};

TEST_F(KeysTest, TheLocalKeyComesFirstAndTheCallersWaits)
{
    open_scripted_line();
    fake_keyboard() = {"l"};
    type_remotely("r");
    EXPECT_EQ(door_inkey(), "l");
    EXPECT_EQ(scripted_line().incoming.size(), 1u);
    EXPECT_EQ(door_inkey(), "r");
    EXPECT_EQ(door_inkey(), "");
}

TEST_F(KeysTest, LocallyTheLineIsNeverRead)
{
    run_locally();
    type_remotely("r");
    EXPECT_EQ(door_inkey(), "");
    EXPECT_EQ(scripted_line().incoming.size(), 1u);
    EXPECT_EQ(scripted_line().carrier_tests, 0);
}

TEST_F(KeysTest, CallerBytesPassUnchangedOneAtATime)
{
    open_scripted_line();
    // The length of 9 keeps the leading NUL. No time is advanced between the reads, so the escape
    // before 0xff and the ESC [ Z that names no key must be released as soon as the bytes rule out
    // a key, not after a timeout.
    const std::string bytes("\x00\x03\x7f\x1b\xff\r\x1b[Z", 9);
    type_remotely(bytes);
    for (char byte : bytes)
        EXPECT_EQ(remote_read_key(), std::string(1, byte));
    EXPECT_EQ(remote_read_key(), "");
}

TEST_F(KeysTest, ACallerByteIsNeverAFunctionKey)
{
    open_scripted_line();
    door.sysop_keys = FLAG_ON;
    door.function_key = 7;
    type_remotely(extended(SCAN_F1));
    // A raw NUL and a scan code from the caller stay two separate keys; they are not joined into
    // an extended key.
    EXPECT_EQ(door_inkey(), std::string(1, '\0'));
    EXPECT_EQ(door_inkey(), std::string(1, static_cast<char>(SCAN_F1)));
    // The caller's F1 and F10 are the sysop's codes, but no sysop's key.
    type_remotely("\x1bOP\x1b[21~");
    EXPECT_EQ(door_inkey(), extended(SCAN_F1));
    EXPECT_EQ(door_inkey(), extended(SCAN_F1 + 9));
    EXPECT_TRUE(trapped.empty());
    EXPECT_EQ(door.function_key, 7);
}

TEST_F(KeysTest, ACallersKeySequenceIsTheKeyTheSysopsKeyboardGives)
{
    open_scripted_line();
    for (const char* sequence :
         {"\x1b[A", "\x1bOB", "\x1b[1;5C", "\x1b[[A", "\x1bOS", "\x1b[17~", "\x1b[24~", "\x1b[1~",
          "\x1b[F", "\x1b[K", "\x1b[3~", "\x1b[6~", "\x1bOt"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(sequence)));
        KeyDecoder sysops_terminal;
        std::vector<std::string> sysops_keys;
        // The expected key comes from the sysop's own decoder rather than being written out, so
        // both sides are held to the same answer. The assertions make sure that it is a single
        // extended key.
        key_decoder_receive(sysops_terminal, SYSOP_KEYS, sequence, 0.0, sysops_keys);
        ASSERT_EQ(sysops_keys.size(), 1u);
        ASSERT_EQ(sysops_keys[0].size(), 2u);
        type_remotely(sequence);
        EXPECT_EQ(door_inkey(), sysops_keys[0]);
        EXPECT_TRUE(scripted_line().incoming.empty());
    }
}

TEST_F(KeysTest, ALoneEscapeIsTheEscapeKeyAfter50ms)
{
    open_scripted_line();
    type_remotely("\x1b");
    EXPECT_EQ(remote_read_key(), "");
    // A held escape sets a deadline 0.05 s ahead: after 0.049 s the read still gives nothing,
    // after 0.051 s it gives the escape, and the deadline goes back to infinity.
    EXPECT_DOUBLE_EQ(serial_key_deadline(), fake_clock().monotonic + 0.05);
    fake_clock_advance(0.049);
    EXPECT_EQ(remote_read_key(), "");
    fake_clock_advance(0.002);
    EXPECT_EQ(remote_read_key(), "\x1b");
    EXPECT_TRUE(std::isinf(serial_key_deadline()));
    // Within the time the rest of a sequence joins it.
    type_remotely("\x1b[");
    EXPECT_EQ(remote_read_key(), "");
    fake_clock_advance(0.03);
    type_remotely("D");
    EXPECT_EQ(remote_read_key(), extended(SCAN_LEFT));
}

// The door busy past the 50 ms (a full transmit buffer on a slow line) when
// the rest of the caller's key came: its late read still gets the key.
TEST_F(KeysTest, AReadDelayedPast50msStillGetsTheCallersKey)
{
    open_scripted_line();
    type_remotely("\x1b");
    EXPECT_EQ(remote_read_key(), "");
    type_remotely("[A");
    // The rest of the sequence is on the line before the clock passes the deadline, so the read
    // must take in waiting bytes before it judges the time.
    fake_clock_advance(0.06);
    EXPECT_EQ(remote_read_key(), extended(SCAN_UP));
    EXPECT_EQ(remote_read_key(), "");
}

TEST_F(KeysTest, WhileACallersSequenceIsHeldTheSysopsKeysComeFirst)
{
    open_scripted_line();
    type_remotely("\x1b[");
    EXPECT_EQ(door_inkey(), "");
    fake_keyboard() = {"s"};
    type_remotely("B");
    EXPECT_EQ(door_inkey(), "s");
    EXPECT_EQ(door_inkey(), extended(SCAN_DOWN));
}

TEST_F(KeysTest, DrainGivesTheCallersBytesAsTheyCame)
{
    open_scripted_line();
    // Read already: one byte given out of a sequence naming no key, the rest
    // of it queued; then a sequence held; then bytes still in the driver.
    type_remotely("\x1b[Z\x1b[");
    EXPECT_EQ(remote_read_key(), "\x1b");
    EXPECT_EQ(remote_read_key(), "[");
    type_remotely("12;40R\x1b[A\x7f");
    // Order matters: the queued Z, then the held ESC [, then what the driver has. The complete ESC
    // [ A comes out as its three bytes and not as a cursor key, and afterwards nothing is held.
    EXPECT_EQ(drain_remote_input(), "Z\x1b[12;40R\x1b[A\x7f");
    EXPECT_EQ(remote_read_key(), "");
    EXPECT_TRUE(std::isinf(serial_key_deadline()));
}

TEST_F(KeysTest, SysopFunctionKeysRaise253WithTheirNumber)
{
    run_locally();
    door.sysop_keys = FLAG_ON;
    for (int k = 1; k <= 10; ++k) {
        trapped.clear();
        // F1 to F10 have consecutive scan codes, so key k has SCAN_F1 + k - 1. The key is still
        // returned after the trap has run.
        fake_keyboard() = {extended(SCAN_F1 + k - 1)};
        EXPECT_EQ(door_inkey(), extended(SCAN_F1 + k - 1)) << "F" << k;
        EXPECT_EQ(door.function_key, k);
        EXPECT_EQ(trapped, std::vector<int>{ERR_FUNCTION_KEY});
    }
    trapped.clear();
    // Near misses: one code past F10, one before F1, a letter, and the F1 code without its NUL.
    // Each is passed on without a trap and sets function_key to 0.
    for (const std::string& key : {extended(SCAN_F1 + 10), extended(SCAN_F1 - 1), std::string("a"),
                                   std::string(1, static_cast<char>(SCAN_F1))}) {
        door.function_key = 5;
        fake_keyboard() = {key};
        EXPECT_EQ(door_inkey(), key);
        EXPECT_EQ(door.function_key, 0);
    }
    EXPECT_TRUE(trapped.empty());
    // No key read: function_key keeps its value.
    door.function_key = 5;
    EXPECT_EQ(door_inkey(), "");
    EXPECT_EQ(door.function_key, 5);
}

TEST_F(KeysTest, WithoutSysopKeysF1IsAnOrdinaryKey)
{
    run_locally();
    door.function_key = 3;
    fake_keyboard() = {extended(SCAN_F1)};
    EXPECT_EQ(door_inkey(), extended(SCAN_F1));
    EXPECT_EQ(door.function_key, 3);
    EXPECT_TRUE(trapped.empty());
}

TEST_F(KeysTest, DrainCollectsEverythingSentSoFar)
{
    open_scripted_line();
    EXPECT_EQ(drain_remote_input(), "");
    EXPECT_EQ(scripted_line().carrier_tests, 1);
    type_remotely("hello\r");
    EXPECT_EQ(drain_remote_input(), "hello\r");
    EXPECT_TRUE(scripted_line().incoming.empty());
}

TEST_F(KeysTest, ALostCarrierWithTheTrapOnReadsNothing)
{
    open_scripted_line();
    door.trap_events = FLAG_ON;
    scripted_line().carrier = false;
    type_remotely("x");
    EXPECT_EQ(remote_read_key(), "");
    // The carrier is tested before the read, so the waiting byte is left on the line.
    EXPECT_EQ(scripted_line().incoming.size(), 1u);
    EXPECT_EQ(trapped, std::vector<int>{ERR_CARRIER_LOST});
}

TEST_F(KeysTest, ThePauseStartsAtTheNearestWholeSecond)
{
    struct Case {
        double begun_at;
        std::int16_t seconds;
        double ends_at;
    };
    // The start is rounded to a whole second, a half going to the even one, and the pause is
    // added: 100.4 gives 100 + 1 = 101, 100.6 gives 101 + 1 = 102, 100.5 gives 100 + 1 = 101 and
    // 101.5 gives 102 + 1 = 103. A pause of 1 can thus last half a second or one and a half.
    for (const Case& c : {Case{100.4, 1, 101.0}, Case{100.6, 1, 102.0}, Case{100.5, 1, 101.0},
                          Case{101.5, 1, 103.0}, Case{100.0, 3, 103.0}}) {
        reset_door_state();
        run_locally();
        fake_clock().time_of_day = c.begun_at;
        pause_seconds(c.seconds);
        // At the first pass from then on; the fake clock's steps add up
        // with a rounding error, which may cost one more pass.
        EXPECT_GE(fake_clock().time_of_day, c.ends_at - 1e-9) << c.begun_at;
        EXPECT_LE(fake_clock().time_of_day, c.ends_at + ONE_PASS) << c.begun_at;
    }
}

TEST_F(KeysTest, EachEmptyPassOfThePauseIdles)
{
    run_locally();
    fake_clock().time_of_day = 100.4;
    pause_seconds(1);
    const int passes = static_cast<int>(std::lround(0.6 / (WAIT_PASS_MS / 1000.0)));
    EXPECT_NEAR(fake_clock().idle_calls, passes, 1);
}

TEST_F(KeysTest, KeysTypedDuringThePauseAreReadAndLost)
{
    open_scripted_line();
    // The keys at 0.2 and 0.4 s fall inside the pause and are swallowed with the caller's xyz. The
    // one at 5.0 s isn't due yet when the pause ends, so the poll after it finds nothing.
    timed_keyboard_install({{0.2, "a"}, {0.4, "b"}, {5.0, "late"}});
    type_remotely("xyz");
    fake_clock().time_of_day = 100.0;
    pause_seconds(1);
    EXPECT_TRUE(scripted_line().incoming.empty());
    EXPECT_EQ(door_inkey(), "");
    EXPECT_NEAR(fake_clock().time_of_day, 101.0, ONE_PASS);
}

TEST_F(KeysTest, PauseZeroStillPollsOnce)
{
    run_locally();
    fake_keyboard() = {"a", "b"};
    fake_clock().time_of_day = 100.0;
    pause_seconds(0);
    // One key is gone and one is left: the pause polls before it tests for its end, and no idle
    // pass follows.
    EXPECT_EQ(fake_keyboard().size(), 1u);
    EXPECT_EQ(fake_clock().idle_calls, 0);
}

// The clock of the time of day falls back to 0 at midnight; the pause keeps
// its length.
double midnight_monotonic = 0.0;
// Both clocks run on midnight_monotonic, which the idle call moves forward. The time of day starts
// at 86399.6 and falls to 0 after 0.4 s, while the monotonic clock goes on rising.
const ClockDriver midnight_clock = {
    [] { return std::fmod(86399.6 + midnight_monotonic, 86400.0); },
    [] { return midnight_monotonic; },
    [] { return std::string("12-24-2026"); },
    [] { return std::string("23:59:59"); },
    [](int max_ms) { midnight_monotonic += max_ms / 1000.0; },
};

TEST_F(KeysTest, APauseAcrossMidnightEndsAfterItsSeconds)
{
    run_locally();
    midnight_monotonic = 0.0;
    clock_install(&midnight_clock);
    pause_seconds(2); // starts at 86400, so runs 2.4 seconds
    // The end is 86400 + 2 = 86402 on a day that doesn't wrap, which is 2.4 s after 86399.6.
    EXPECT_NEAR(midnight_monotonic, 2.4, ONE_PASS);
}

TEST_F(KeysTest, ACarrierLossEndsThePause)
{
    open_scripted_line();
    scripted_line().carrier = false;
    EXPECT_EQ(run_door([] { pause_seconds(10); }), 0);
    EXPECT_LT(fake_clock().idle_calls, 2);
    EXPECT_NE(screen_row_text(2).find("(**CARRIER DROPPED**)"), std::string::npos);
}

TEST_F(KeysTest, WithTheTrapLettingItGoOnAPauseStopsAtTheLostCarrier)
{
    open_scripted_line();
    door.trap_events = FLAG_ON;
    scripted_line().carrier = false;
    pause_seconds(10);
    EXPECT_EQ(trapped, std::vector<int>{ERR_CARRIER_LOST});
    // Once the trap returns, the pause gives up at once instead of raising the error again in each
    // pass.
    EXPECT_EQ(fake_clock().idle_calls, 0);
}

// A wait's empty pass sleeps until the first of its own deadline, the
// caller's time limit and a held key sequence's 50 ms; with none of them,
// until something wakes it.
TEST_F(KeysTest, AnEmptyPassSleepsUntilTheFirstDeadline)
{
    struct Case {
        const char* name;
        double own_in;        // seconds from now, or NO_DEADLINE
        double time_limit_in; // seconds from now; not after 0
        bool escape_held;
        int ms;
    };
    // The nearest time still ahead wins: 7 s beats 9 s, and the 50 ms of a held escape beats both
    // 2 s and 7 s. A limit at or before now isn't counted, so it can't cut the sleep to nothing.
    for (const Case& c : {Case{"nothing due", NO_DEADLINE, 0, false, IDLE_UNTIL_WOKEN},
                          Case{"the wait's own", 2, 0, false, 2000},
                          Case{"the time limit first", 9, 7, false, 7000},
                          Case{"the time limit passed", NO_DEADLINE, -5, false, IDLE_UNTIL_WOKEN},
                          Case{"a lone ESC", 2, 7, true, 50}}) {
        reset_door_state();
        open_scripted_line();
        keyboard_install(nullptr); // a keyboard that wakes the wait itself
        // The time limit counts on the continuous day clock while the wait's own deadline is on
        // the monotonic one, so each is set from its own clock.
        door.time_limit_end = static_cast<std::int32_t>(clock_day_continuous() + c.time_limit_in);
        if (c.escape_held) {
            type_remotely("\x1b");
            EXPECT_EQ(remote_read_key(), "") << c.name;
        }
        idle_until(clock_monotonic() + c.own_in);
        EXPECT_EQ(fake_clock().last_idle_ms, c.ms) << c.name;
    }
}

} // namespace
