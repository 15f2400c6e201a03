// A door waiting on a real caller's line: a pseudo-terminal, the real clock
// and the real serial driver, in a child process so that its ending, its
// signals and its processor use are its own.
#include "doormdm/door_context.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "serial/serial.h"
#include "support/door_test.h"
#include "support/pty_pair.h"
#include "veldcom/keys.h"
#include "veldcom/port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct WaitUse {
    double processor_seconds = 0.0;
    double wall_seconds = 0.0;
};

double processor_seconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The child: the door opens the line, says it waits, and pauses; only the
// end of the door ends the pause. What the wait cost goes to report_fd.
[[noreturn]] void run_waiting_door(int report_fd)
{
    door_context_reset();
    screen_reset();
    signals_install();
    clock_install(nullptr);
    clock_mark_start();
    keyboard_install(nullptr);
    serial_install_driver(nullptr);
    door.baud_rate = 19200;
    door.port_number = 2;
    door.data_bits = 8;
    door.use_fossil = 1;

    WaitUse use;
    auto started = Clock::now();
    double processor_at_start = 0.0;
    int status = run_door([&] {
        door_init();
        const char waiting = 'w';
        if (write(report_fd, &waiting, 1) != 1)
            _exit(97);
        started = Clock::now();
        processor_at_start = processor_seconds();
        pause_seconds(30);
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
    void SetUp() override
    {
        ASSERT_EQ(pipe(report_), 0);
        door_ = fork();
        ASSERT_GE(door_, 0);
        if (door_ == 0) {
            // Only the caller holds the master, so closing it is a hang-up.
            close(pty.master());
            close(report_[0]);
            run_waiting_door(report_[1]);
        }
        close(report_[1]);
        pollfd report = {report_[0], POLLIN, 0};
        char waiting = 0;
        ASSERT_EQ(poll(&report, 1, 5000), 1);
        ASSERT_EQ(read(report_[0], &waiting, 1), 1);
        ASSERT_EQ(waiting, 'w');
    }

    void TearDown() override
    {
        if (door_ > 0 && !ended_) {
            kill(door_, SIGKILL);
            waitpid(door_, nullptr, 0);
        }
        close(report_[0]);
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

    ScratchDir scratch;
    PtyPair pty;
    const std::string snapshot = (scratch.path() / "screen.txt").string();
    ScopedEnv no_line{"KESTREL_LINE", std::nullopt};
    ScopedEnv com2{"KESTREL_COM2", pty.slave_name()};
    ScopedEnv dump{"KESTREL_SCREEN_DUMP", snapshot};
    ScopedEnv no_console{"KESTREL_CONSOLE", "none"};
    int report_[2] = {-1, -1};
    pid_t door_ = -1;
    bool ended_ = false;
};

TEST_F(LineWaitTest, AHangUpEndsTheWaitAtOnceAndTheWaitCostsNoProcessor)
{
    std::this_thread::sleep_for(std::chrono::seconds(3));
    pty.hang_up();
    EXPECT_EQ(end_within(1.0), 0);

    const WaitUse use = wait_use();
    const double share = use.processor_seconds / use.wall_seconds;
    RecordProperty("wait_processor_percent", std::to_string(share * 100.0));
    std::printf("waited %.3f s using %.4f s of processor (%.3f%%)\n", use.wall_seconds,
                use.processor_seconds, share * 100.0);
    EXPECT_GT(use.wall_seconds, 2.5);
    EXPECT_LT(share, 0.01);

    const std::vector<std::string> dumped = lines_of(read_file(snapshot));
    ASSERT_EQ(dumped.size(), 3u + 2 * SCREEN_ROWS);
    // Row 2: an empty line first, then the message centred in light red.
    EXPECT_EQ(dumped[3 + 1], std::string(29, ' ') + "(**CARRIER DROPPED**)" + std::string(30, ' '));
    EXPECT_EQ(dumped[3 + SCREEN_ROWS + 1].substr(29 * 2, 2), "0c");
}

TEST_F(LineWaitTest, TerminateEndsTheDoorAndHandsTheLineBack)
{
    EXPECT_NE(pty.slave_settings().c_lflag, pty.initial_settings().c_lflag);
    kill(door_, SIGTERM);
    EXPECT_EQ(end_within(1.0), 0);
    EXPECT_EQ(pty.slave_settings().c_lflag, pty.initial_settings().c_lflag);
    EXPECT_EQ(lines_of(read_file(snapshot)).at(3 + 1), std::string(80, ' '));
}

TEST_F(LineWaitTest, AHangUpSignalWithTheCallerStillThereChangesNothing)
{
    kill(door_, SIGHUP);
    EXPECT_EQ(end_within(0.3), -1);
    pty.hang_up();
    EXPECT_EQ(end_within(1.0), 0);
}

} // namespace
