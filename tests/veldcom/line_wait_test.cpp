// A door waiting on a real caller's line: a pseudo-terminal, the real clock
// and the real serial driver, in a child process so that its ending, its
// signals and its processor use are its own.
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/library_reset.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/keyboard_pause.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/veldcom/door_end.h"
#include "kestrel/veldcom/door_lifecycle.h"
#include "kestrel/veldcom/error_log.h"
#include "kestrel/veldcom/key_prompt.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/output.h"
#include "support/case_names.h"
#include "support/door_test.h"
#include "support/processor_use.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

using Clock = std::chrono::steady_clock;

struct WaitUse {
    double processor_seconds = 0.0;
    double wall_seconds = 0.0;
};

// What the child door does once its line is open: before_ready runs before
// it tells the test it is ready; after the test's go it runs then_wait (by
// default a pause that only the end of the door ends).
struct DoorBody {
    void (*before_ready)() = [] {};
    void (*then_wait)() = [] { pause_seconds(30); };
};

// The child: the door opens the line, runs the body and waits. What the wait
// cost goes to report_fd.
[[noreturn]] void run_waiting_door(const DoorBody& body, int report_fd, int go_fd)
{
    library_reset();
    signals_install();
    clock_mark_start();
    door.baud_rate = 19200;
    door.port_number = 2;
    door.data_bits = 8;
    door.use_fossil = 1;

    WaitUse use;
    auto started = Clock::now();
    double processor_at_start = 0.0;
    int status = run_door([&] {
        door_init();
        body.before_ready();
        const char waiting = 'w';
        char go = 0;
        if (write(report_fd, &waiting, 1) != 1 || read(go_fd, &go, 1) != 1)
            _exit(97);
        started = Clock::now();
        processor_at_start = processor_seconds();
        body.then_wait();
    });
    use.processor_seconds = processor_seconds() - processor_at_start;
    use.wall_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (write(report_fd, &use, sizeof use) != sizeof use)
        _exit(99);
    _exit(status < 0 ? 98 : status);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class LineWaitTest : public ::testing::Test {
protected:
    // Starts the door and returns once it is ready for the go.
    void start(const DoorBody& body)
    {
        ASSERT_EQ(pipe(report_), 0);
        ASSERT_EQ(pipe(go_), 0);
        door_ = fork();
        ASSERT_GE(door_, 0);
        if (door_ == 0) {
            // Only the caller holds the master, so closing it is a hang-up.
            close(pty.master());
            close(report_[0]);
            close(go_[1]);
            run_waiting_door(body, report_[1], go_[0]);
        }
        close(report_[1]);
        close(go_[0]);
        pollfd report = {report_[0], POLLIN, 0};
        char waiting = 0;
        ASSERT_EQ(poll(&report, 1, 5000), 1);
        ASSERT_EQ(read(report_[0], &waiting, 1), 1);
        ASSERT_EQ(waiting, 'w');
    }

    // The door goes on from its ready point into its wait.
    void go() { ASSERT_EQ(write(go_[1], "g", 1), 1); }

    void start_waiting(const DoorBody& body = {})
    {
        start(body);
        go();
    }

    void TearDown() override
    {
        if (door_ > 0 && !ended_) {
            kill(door_, SIGKILL);
            waitpid(door_, nullptr, 0);
        }
        close(report_[0]);
        close(go_[1]);
    }

    // What reached the caller by the time it holds text, or after 3 s.
    std::string received_once_it_holds(const std::string& text)
    {
        std::string got;
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        pollfd caller = {pty.master(), POLLIN, 0};
        char buffer[4096];
        while (got.find(text) == std::string::npos && Clock::now() < deadline) {
            if (poll(&caller, 1, 50) <= 0)
                continue;
            const ssize_t count = read(pty.master(), buffer, sizeof buffer);
            if (count <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(count));
        }
        return got;
    }

    // The row of the dumped screen, and the attribute of its column.
    std::string dumped_row(int row) { return lines_of(read_file(snapshot)).at(3 + row - 1); }
    std::string dumped_attribute(int row, int column)
    {
        const std::string hex = lines_of(read_file(snapshot)).at(3 + SCREEN_ROWS + row - 1);
        return hex.substr(static_cast<std::size_t>(column - 1) * 2, 2);
    }

    void expect_carrier_dropped_on_the_sysop_screen()
    {
        // Row 2: an empty line first, then the message centred in light red.
        EXPECT_EQ(dumped_row(2),
                  std::string(29, ' ') + "(**CARRIER DROPPED**)" + std::string(30, ' '));
        EXPECT_EQ(dumped_attribute(2, 30), "0c");
        EXPECT_FALSE(std::filesystem::exists(scratch.path() / ERROR_LOG_NAME));
    }

    // The door's exit status once it ended within seconds, else -1.
    int end_within(double seconds)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (waitpid(door_, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    WaitUse wait_use()
    {
        WaitUse use;
        EXPECT_EQ(read(report_[0], &use, sizeof use), static_cast<ssize_t>(sizeof use));
        return use;
    }

    // The wait the door reported lasted more than min_seconds and used next
    // to no processor; the share is recorded under property.
    void expect_an_idle_wait(const char* property, double min_seconds)
    {
        const WaitUse use = wait_use();
        const double share = use.processor_seconds / use.wall_seconds;
        RecordProperty(property, std::to_string(share * 100.0));
        std::printf("%s: waited %.3f s using %.4f s of processor (%.3f%%)\n", property,
                    use.wall_seconds, use.processor_seconds, share * 100.0);
        EXPECT_GT(use.wall_seconds, min_seconds);
        EXPECT_LT(share, 0.01);
    }

    ScratchDir scratch;
    PtyPair pty;
    const std::string snapshot = (scratch.path() / "screen.txt").string();
    ScopedEnv no_line{"KESTREL_LINE", std::nullopt};
    ScopedEnv com2{"KESTREL_COM2", pty.slave_name()};
    ScopedEnv dump{"KESTREL_SCREEN_DUMP", snapshot};
    ScopedEnv no_console{"KESTREL_CONSOLE", "none"};
    int report_[2] = {-1, -1};
    int go_[2] = {-1, -1};
    pid_t door_ = -1;
    bool ended_ = false;
};

TEST_F(LineWaitTest, AHangUpEndsTheWaitAtOnceAndTheWaitCostsNoProcessor)
{
    start_waiting();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    pty.hang_up();
    EXPECT_EQ(end_within(1.0), 0);

    expect_an_idle_wait("wait_processor_percent", 2.5);
    ASSERT_EQ(lines_of(read_file(snapshot)).size(), 3u + 2 * SCREEN_ROWS);
    expect_carrier_dropped_on_the_sysop_screen();
}

TEST_F(LineWaitTest, TerminateEndsTheDoorAndHandsTheLineBack)
{
    start_waiting();
    EXPECT_NE(pty.slave_settings().c_lflag, pty.initial_settings().c_lflag);
    kill(door_, SIGTERM);
    EXPECT_EQ(end_within(1.0), 0);
    EXPECT_EQ(pty.slave_settings().c_lflag, pty.initial_settings().c_lflag);
    EXPECT_EQ(lines_of(read_file(snapshot)).at(3 + 1), std::string(80, ' '));
}

// The board hangs up on a caller whose line still looks alive: SIGHUP alone
// is the lost carrier, and the line goes back as found.
TEST_F(LineWaitTest, TheBoardsHangUpSignalIsALostCarrier)
{
    start_waiting();
    const auto signalled = Clock::now();
    kill(door_, SIGHUP);
    EXPECT_EQ(end_within(3.0), 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    RecordProperty("seconds_to_end", std::to_string(seconds));
    std::printf("ended %.3f s after SIGHUP\n", seconds);
    EXPECT_EQ(pty.slave_settings().c_lflag, pty.initial_settings().c_lflag);
    expect_carrier_dropped_on_the_sysop_screen();
}

// A door's own key loop, as door authors write it.
void key_loop_in_door_idle()
{
    for (;;) {
        if (!door_inkey().empty())
            door_shutdown();
        door_idle(60000);
    }
}

TEST_F(LineWaitTest, DoorIdleSleepsUntilTheCallersKey)
{
    start_waiting({[] {}, key_loop_in_door_idle});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(end_within(0), -1);
    pty.send("k");
    EXPECT_EQ(end_within(1.0), 0);

    expect_an_idle_wait("door_idle_processor_percent", 1.5);
}

TEST_F(LineWaitTest, DoorIdleReturnsOnceItsTimeHasPassed)
{
    start_waiting({[] {},
                   [] {
                       door_idle(400);
                       door_shutdown();
                   }});
    EXPECT_EQ(end_within(3.0), 0);
    const WaitUse use = wait_use();
    RecordProperty("door_idle_400_ms_took_s", std::to_string(use.wall_seconds));
    EXPECT_GE(use.wall_seconds, 0.39);
}

// Output waits in the driver until the door looks for input or waits; the
// caller has all of it before the door blocks, whichever wait it is.
struct HeldBackCase {
    const char* name;
    DoorBody body;
    const char* caller_has;
};

class WaitBeginsTest : public LineWaitTest, public ::testing::WithParamInterface<HeldBackCase> {};

TEST_P(WaitBeginsTest, NothingIsHeldBackWhenAWaitBegins)
{
    start_waiting(GetParam().body);
    const std::string expected = GetParam().caller_has;
    const std::string got = received_once_it_holds(expected);
    EXPECT_NE(got.find(expected), std::string::npos) << got;
    EXPECT_EQ(end_within(0.1), -1); // still waiting
}

INSTANTIATE_TEST_SUITE_P(
    Waits, WaitBeginsTest,
    ::testing::Values(
        HeldBackCase{"KeyPrompt", {[] {}, press_any_key}, "Press <ANY KEY> To Continue"},
        // The fatal report's pause reads nothing from the caller.
        HeldBackCase{"PlainPause",
                     {[] {},
                      [] {
                          door_print("Error Caused by 1");
                          keyboard_pause_seconds(30);
                      }},
                     "Error Caused by 1"},
        HeldBackCase{"DoorIdle",
                     {[] {},
                      [] {
                          door_print("Your move");
                          key_loop_in_door_idle();
                      }},
                     "Your move"}),
    CaseName{});

// Bytes still in the driver when the caller hangs up: the next wait, or the
// carrier test within the next 256 bytes, ends the door as a lost carrier,
// not as a failed write.
struct BufferedHangUpCase {
    const char* name;
    void (*after_hang_up)();
};

class BufferedHangUpTest : public LineWaitTest,
                           public ::testing::WithParamInterface<BufferedHangUpCase> {};

TEST_P(BufferedHangUpTest, AHangUpWithBytesInTheBufferIsALostCarrier)
{
    start({[] { remote_send(std::string(100, 'x')); }, GetParam().after_hang_up});
    pty.hang_up();
    go();
    EXPECT_EQ(end_within(1.0), 0);
    expect_carrier_dropped_on_the_sysop_screen();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, BufferedHangUpTest,
    ::testing::Values(BufferedHangUpCase{"ThenAWait", [] { pause_seconds(30); }},
                      BufferedHangUpCase{"ThenMoreOutput",
                                         [] {
                                             remote_send(std::string(3000, 'y'));
                                             _exit(96); // the output did not end the door
                                         }}),
    CaseName{});

} // namespace
