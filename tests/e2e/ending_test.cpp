// The built door ending where it waits: at the key prompt and in each pause
// of the fatal error report, because the caller hung up (alone, or with the
// SIGHUP a session's hang-up brings) or because the system sent SIGTERM.
// Every way must end within a second with exit status 0, the caller's line
// and the sysop's terminal handed back as found, and no process left.
#include "support/board_node.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

using Clock = std::chrono::steady_clock;

struct WaitPoint {
    const char* name;
    bool without_quotes;   // the page then fails into the report
    const char* last_sent; // what the caller has received when the door waits there
};

const WaitPoint KEY_PROMPT = {"KeyPrompt", false, "SLAP THAT KEY\x1b[0;1;33;40m>>\x1b[0;35;40m=-"};
const WaitPoint HINT_PAUSE = {"HintPause", true,
                              "Do not clone com ports\r\n-------------------------\r\n"};
const WaitPoint STAGE_PAUSE = {"StagePause", true, "Error Caused by 1"};

enum class Ending { hang_up, hang_up_and_sighup, sigterm };

struct Case {
    WaitPoint point;
    Ending ending;
};

std::string ending_name(Ending ending)
{
    switch (ending) {
    case Ending::hang_up:
        return "HangUp";
    case Ending::hang_up_and_sighup:
        return "HangUpAndSighup";
    case Ending::sigterm:
        return "Sigterm";
    }
    return "";
}

// The caller's line keeps HUPCL off when it is handed back, by design:
// going back to the board must not hang up the caller.
bool same_settings(const termios& a, const termios& b, tcflag_t ignored_control_flags = 0)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
           (a.c_cflag | ignored_control_flags) == (b.c_cflag | ignored_control_flags) &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// No child of the test process is left, running or dead: with the test
// process as subreaper, a child the door left behind would be one.
bool no_process_left()
{
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

class EndingTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

    void SetUp() override
    {
        write_sample_node(node);
        if (GetParam().point.without_quotes)
            std::filesystem::remove(node / "quotes.txt");
    }

    DoorProcess start_door()
    {
        DoorRunOptions options;
        options.binary = KESTREL_BINARY;
        options.node_directory = node;
        options.line_variable.clear();
        options.environment = {{"KESTREL_COM2", line.slave_name()}};
        return DoorProcess(options);
    }

    // What the caller receives until text has come.
    bool caller_waits_after(const std::string& text, double seconds = 10)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (received.find(text) == std::string::npos && Clock::now() < deadline)
            received += line.receive(20);
        return received.find(text) != std::string::npos;
    }

    ScratchDir scratch;
    std::filesystem::path node = scratch.path();
    PtyPair line;
    std::string received;
};

TEST_P(EndingTest, EndsWithinASecondHandingBackItsTerminals)
{
    const Case& c = GetParam();
    DoorProcess door = start_door();
    ASSERT_TRUE(caller_waits_after(c.point.last_sent)) << door.output();
    // Well inside the wait, not at its first pass.
    received += line.receive(200);

    const auto ended_at = Clock::now();
    if (c.ending == Ending::sigterm) {
        kill(door.pid(), SIGTERM);
    } else {
        line.hang_up();
        if (c.ending == Ending::hang_up_and_sighup)
            kill(door.pid(), SIGHUP);
    }
    EXPECT_EQ(door.wait_exit(2.0), 0) << door.output();
    const double seconds = std::chrono::duration<double>(Clock::now() - ended_at).count();
    EXPECT_LT(seconds, 1.0);

    EXPECT_TRUE(no_process_left());
    ASSERT_NE(door.console_terminal(), nullptr);
    EXPECT_TRUE(same_settings(door.console_terminal()->slave_settings(),
                              door.console_terminal()->initial_settings()));
    if (c.ending == Ending::sigterm) {
        // A hung-up pseudo-terminal has no settings left to look at.
        EXPECT_TRUE(same_settings(line.slave_settings(), line.initial_settings(), HUPCL));
    }
    EXPECT_FALSE(std::filesystem::exists(node / "DEBUG.MUL"));

    const Snapshot screen = read_snapshot(door.snapshot_path());
    std::string shown;
    for (int row = 1; row <= 25; ++row)
        shown += screen.row_text(row);
    const bool carrier_message = shown.find("(**CARRIER DROPPED**)") != std::string::npos;
    EXPECT_EQ(carrier_message, c.ending != Ending::sigterm);
    if (c.ending == Ending::sigterm) {
        EXPECT_EQ(line.receive(50), ""); // nothing after the signal
    }
}

std::vector<Case> all_cases()
{
    std::vector<Case> cases;
    for (const WaitPoint& point : {KEY_PROMPT, HINT_PAUSE, STAGE_PAUSE})
        for (Ending ending : {Ending::hang_up, Ending::hang_up_and_sighup, Ending::sigterm})
            cases.push_back({point, ending});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Waits, EndingTest, ::testing::ValuesIn(all_cases()), [](const auto& info) {
    return std::string(info.param.point.name) + ending_name(info.param.ending);
});

} // namespace
