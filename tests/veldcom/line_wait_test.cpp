// A door waiting on a real caller's line: a pseudo-terminal, the real clock
// and the real serial driver, in a child process so that its ending and its
// processor use are its own.
#include "doormdm/door_context.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "serial/serial.h"
#include "support/door_test.h"
#include "support/pty_pair.h"
#include "veldcom/keys.h"
#include "veldcom/port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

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

// The child: the door opens the line and pauses; a hang-up must end it.
[[noreturn]] void run_waiting_door(int report_fd)
{
    door_context_reset();
    screen_reset();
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

TEST(LineWaitTest, AHangUpEndsAWaitingDoorAtOnceAndTheWaitCostsNoProcessor)
{
    ScratchDir scratch;
    PtyPair pty;
    const std::string snapshot = (scratch.path() / "screen.txt").string();
    ScopedEnv no_line("KESTREL_LINE", std::nullopt);
    ScopedEnv com2("KESTREL_COM2", pty.slave_name());
    ScopedEnv dump("KESTREL_SCREEN_DUMP", snapshot);
    ScopedEnv no_console("KESTREL_CONSOLE", "none");

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the caller holds the master, so closing it is a hang-up.
        close(pty.master());
        close(report[0]);
        run_waiting_door(report[1]);
    }
    close(report[1]);

    std::this_thread::sleep_for(std::chrono::seconds(3));
    pty.hang_up();
    auto hung_up = Clock::now();
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           Clock::now() - hung_up < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto took = Clock::now() - hung_up;
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_EQ(ended, child) << "the door did not end after the hang-up";
    EXPECT_LT(took, std::chrono::seconds(1));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    WaitUse use;
    ASSERT_EQ(read(report[0], &use, sizeof use), static_cast<ssize_t>(sizeof use));
    close(report[0]);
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

}  // namespace
