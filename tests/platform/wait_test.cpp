// The wait every idle pass blocks in: it wakes at once for input or a
// signal, blocks its time otherwise, and never spins on a descriptor that
// hung up.
#include "kestrel/doormdm/internal/library_reset.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/platform/internal/keyboard_pause.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/platform/internal/wait.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <limits>
#include <thread>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kestrel;

namespace {

using std::chrono::milliseconds;

class Pipe {
public:
    Pipe()
    {
        if (pipe(fds_) != 0)
            throw std::runtime_error("pipe failed");
    }
    ~Pipe()
    {
        close_writer();
        close(fds_[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int reader() const { return fds_[0]; }
    void put(char byte) { ASSERT_EQ(write(fds_[1], &byte, 1), 1); }
    void close_writer()
    {
        if (fds_[1] >= 0)
            close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

int keyboard_fd = -1;
const KeyboardDriver pipe_keyboard = {[] { return std::string(); }, [] { return keyboard_fd; }};

class WaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library_reset();
        keyboard_fd = keys.reader();
        keyboard_install(&pipe_keyboard);
        wait_set_line_fd(line.reader());
        signals_reset();
    }
    // The pipes close with the fixture; nothing may keep their numbers.
    void TearDown() override { library_reset(); }

    template <typename Wait> static milliseconds time_of(Wait wait)
    {
        auto start = std::chrono::steady_clock::now();
        wait();
        return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    }

    Pipe keys;
    Pipe line;
};

// A pass that found nothing sleeps until its deadline; only what must be
// looked at without a byte coming shortens it.
TEST_F(WaitTest, APassSleepsUntilTheEarliestDeadline)
{
    fake_clock_install();
    const double now = clock_monotonic();
    const double none = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double deadline;
        bool line_on_timer;
        int ms;
    };
    for (const Case& c : {Case{"nothing due", none, false, IDLE_UNTIL_WOKEN},
                          Case{"the wait's own deadline", now + 2.5, false, 2500},
                          Case{"a deadline passed", now - 1.0, false, 0},
                          Case{"a line with modem lines", none, true, 100},
                          Case{"the deadline before the line's timer", now + 0.03, true, 30},
                          Case{"a deadline a year off", now + 3.2e7, false, 86'400'000}}) {
        wait_set_line_on_timer(c.line_on_timer);
        EXPECT_EQ(wait_pass_ms(c.deadline), c.ms) << c.name;
    }
    // The timer is the line's: without a line there is none.
    wait_set_line_fd(-1);
    wait_set_line_on_timer(true);
    EXPECT_EQ(wait_pass_ms(none), IDLE_UNTIL_WOKEN);
    // A keyboard with no descriptor to wake the wait is looked at after
    // every pass.
    fake_keyboard_install();
    EXPECT_EQ(wait_pass_ms(none), WAIT_PASS_MS);
    EXPECT_EQ(wait_pass_ms(now + 0.004), 4);
    clock_install(nullptr);
}

TEST_F(WaitTest, BlocksItsTimeWhenNothingComes)
{
    EXPECT_GE(time_of([] { wait_for_input(100); }), milliseconds(90));
}

TEST_F(WaitTest, WakesAtOnceForAByteOnEitherSide)
{
    line.put('x');
    EXPECT_LT(time_of([] { wait_for_input(2000); }), milliseconds(500));
    Pipe other_line;
    wait_set_line_fd(other_line.reader());
    keys.put('k');
    EXPECT_LT(time_of([] { wait_for_input(2000); }), milliseconds(500));
}

TEST_F(WaitTest, TheKeyboardWaitIgnoresTheLine)
{
    line.put('x');
    EXPECT_GE(time_of([] { wait_for_keyboard(100); }), milliseconds(90));
    keys.put('k');
    EXPECT_LT(time_of([] { wait_for_keyboard(2000); }), milliseconds(500));
}

TEST_F(WaitTest, TheKeyboardWaitAndThePauseEndWhenTheLineHangsUp)
{
    line.close_writer();
    EXPECT_LT(time_of([] { wait_for_keyboard(2000); }), milliseconds(500));
    EXPECT_TRUE(wait_line_hung_up());
    // Dropped from the poll set: the next wait blocks its time.
    EXPECT_GE(time_of([] { wait_for_keyboard(100); }), milliseconds(90));
    EXPECT_LT(time_of([] { keyboard_pause_seconds(6); }), milliseconds(500));

    // A socket's peer closing shows without a byte read.
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    wait_set_line_fd(sockets[0]);
    ASSERT_EQ(write(sockets[1], "x", 1), 1);
    EXPECT_GE(time_of([] { wait_for_keyboard(100); }), milliseconds(90));
    close(sockets[1]);
    EXPECT_LT(time_of([] { keyboard_pause_seconds(6); }), milliseconds(500));
    EXPECT_TRUE(wait_line_hung_up());
    close(sockets[0]);
}

TEST_F(WaitTest, AHungUpLineIsALostCallerAndNoLongerWakesTheWait)
{
    line.close_writer();
    EXPECT_FALSE(wait_line_hung_up());
    EXPECT_LT(time_of([] { wait_for_input(2000); }), milliseconds(500));
    EXPECT_TRUE(wait_line_hung_up());
    EXPECT_GE(time_of([] { wait_for_input(100); }), milliseconds(90));
    // A new line starts connected.
    Pipe next_line;
    wait_set_line_fd(next_line.reader());
    EXPECT_FALSE(wait_line_hung_up());
}

TEST_F(WaitTest, AHungUpKeyboardIsDropped)
{
    keys.close_writer();
    wait_for_input(2000);
    EXPECT_GE(time_of([] { wait_for_input(100); }), milliseconds(90));
    EXPECT_FALSE(wait_line_hung_up());
}

TEST_F(WaitTest, ASignalWakesTheWait)
{
    signals_install();
    for (int signal_number : {SIGHUP, SIGTERM}) {
        pthread_t waiting = pthread_self();
        std::thread signaller([waiting, signal_number] {
            std::this_thread::sleep_for(milliseconds(100));
            pthread_kill(waiting, signal_number);
        });
        EXPECT_LT(time_of([] { wait_for_input(5000); }), milliseconds(2000)) << signal_number;
        signaller.join();
        if (signal_number == SIGHUP) {
            EXPECT_TRUE(signals_take_hangup());
        }
    }
    EXPECT_TRUE(signals_end_requested());
}

TEST_F(WaitTest, APendingEndIsNotWaitedThrough)
{
    signals_install();
    raise(SIGTERM);
    EXPECT_TRUE(signals_end_requested());
    EXPECT_LT(time_of([] { wait_for_input(2000); }), milliseconds(500));
}

// A SIGHUP is looked at against both terminals: the keyboard's own hang-up
// leaves the caller on, anything else (the line's hang-up, or none, as when
// the board signals) is the caller gone.
struct HangupSignalCase {
    const char* name;
    bool keyboard_hangs_up;
    bool line_hangs_up;
    bool caller_gone;
};

TEST_F(WaitTest, AHangUpSignalIsTheCallersUnlessTheKeyboardHungUp)
{
    signals_install();
    const HangupSignalCase cases[] = {
        {"the board's own signal", false, false, true},
        {"the line hung up", false, true, true},
        {"the keyboard hung up", true, false, false},
        {"both hung up", true, true, true},
    };
    for (const HangupSignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        wait_reset();
        Pipe case_keys;
        Pipe case_line;
        keyboard_fd = case_keys.reader();
        wait_set_line_fd(case_line.reader());
        if (c.keyboard_hangs_up)
            case_keys.close_writer();
        if (c.line_hangs_up)
            case_line.close_writer();
        EXPECT_FALSE(wait_line_hung_up());
        raise(SIGHUP);
        EXPECT_EQ(wait_line_hung_up(), c.caller_gone);
        // Whatever hung up was dropped: the wait blocks its time.
        EXPECT_GE(time_of([] { wait_for_input(100); }), milliseconds(90));
        EXPECT_EQ(wait_line_hung_up(), c.caller_gone);
        // The keyboard's hang-up accounted for one signal; the next one is
        // the board's.
        raise(SIGHUP);
        EXPECT_TRUE(wait_line_hung_up());
    }
}

// The signal that comes while the door waits is looked at by the wait
// itself, so a pause that tests no carrier ends too.
TEST_F(WaitTest, AHangUpSignalEndsThePauseAndIsNotWaitedThrough)
{
    signals_install();
    pthread_t waiting = pthread_self();
    std::thread signaller([waiting] {
        std::this_thread::sleep_for(milliseconds(100));
        pthread_kill(waiting, SIGHUP);
    });
    EXPECT_LT(time_of([] { keyboard_pause_seconds(6); }), milliseconds(2000));
    signaller.join();
    EXPECT_TRUE(wait_line_hung_up());
    raise(SIGHUP);
    EXPECT_LT(time_of([] { wait_for_input(2000); }), milliseconds(500));
    // Taken once: the caller's next test knows, the wait does not spin.
    EXPECT_GE(time_of([] { wait_for_input(100); }), milliseconds(90));
}

TEST_F(WaitTest, ABrokenPipeDoesNotKillTheDoor)
{
    signals_install();
    line.close_writer();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
}

} // namespace
