// The built door ending where it waits: at the key prompt and in each pause
// of the fatal error report, because the caller hung up (alone, or with the
// SIGHUP a session's hang-up brings) or because the system sent SIGTERM, on
// every kind of caller's line. Every way must end within a second with exit
// status 0, the caller's line and the sysop's terminal handed back as found,
// and no process left.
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
#include <vector>

#include <fcntl.h>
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

const char* const NOTHING_THE_DOOR_SENDS = "\x01";

struct Line {
    const char* name;
    CallerLine kind;
};

const Line LINES[] = {
    {"Device", CallerLine::named_device},
    {"Stdio", CallerLine::stdio},
    {"Socket", CallerLine::socket},
    {"Telnet", CallerLine::telnet_socket},
};

enum class Ending { hang_up, hang_up_and_sighup, sigterm };

struct Case {
    WaitPoint point;
    Line line;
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

// The terminal exactly as the pair started.
bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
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
        write_sample_node(scratch.path());
        if (GetParam().point.without_quotes)
            std::filesystem::remove(scratch.path() / "quotes.txt");
    }

    DoorRunOptions options() const
    {
        DoorRunOptions run;
        run.binary = KESTREL_BINARY;
        run.node_directory = scratch.path();
        run.caller_line = GetParam().line.kind;
        return run;
    }

    // The door's line as it was handed back: a terminal's settings (gone
    // with a hung-up pseudo-terminal), and an inherited descriptor's flags.
    void expect_line_handed_back(const DoorProcess& door)
    {
        const Case& c = GetParam();
        if (c.line.kind != CallerLine::named_device) {
            EXPECT_EQ(door.caller_line_status_flags() & O_NONBLOCK, 0);
        }
        const PtyPair* line = door.caller_terminal();
        if (line == nullptr || c.ending != Ending::sigterm)
            return;
        // A terminal named by the drop file's port keeps HUPCL off by design;
        // the board's own terminal goes back exactly.
        if (c.line.kind == CallerLine::named_device)
            expect_handed_back_as_found(*line);
        else
            EXPECT_TRUE(same_settings(line->slave_settings(), line->initial_settings()));
    }

    ScratchDir scratch;
};

TEST_P(EndingTest, EndsWithinASecondHandingBackItsTerminals)
{
    const Case& c = GetParam();
    DoorProcess door(options());
    ASSERT_TRUE(door.wait_for_caller(c.point.last_sent)) << door.output();
    // Well inside the wait, not at its first pass, taking whatever comes.
    EXPECT_FALSE(door.wait_for_caller(NOTHING_THE_DOOR_SENDS, 0.2));

    const auto ended_at = Clock::now();
    if (c.ending == Ending::sigterm) {
        kill(door.pid(), SIGTERM);
    } else {
        door.hang_up_caller();
        if (c.ending == Ending::hang_up_and_sighup)
            kill(door.pid(), SIGHUP);
    }
    const std::size_t sent_before_the_end = door.caller_received().size();
    EXPECT_EQ(door.wait_exit(2.0), 0) << door.output();
    const double seconds = std::chrono::duration<double>(Clock::now() - ended_at).count();
    EXPECT_LT(seconds, 1.0);

    EXPECT_TRUE(no_process_left());
    ASSERT_NE(door.console_terminal(), nullptr);
    EXPECT_TRUE(same_settings(door.console_terminal()->slave_settings(),
                              door.console_terminal()->initial_settings()));
    expect_line_handed_back(door);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "DEBUG.MUL"));

    const Snapshot screen = read_snapshot(door.snapshot_path());
    std::string shown;
    for (int row = 1; row <= 25; ++row)
        shown += screen.row_text(row);
    const bool carrier_message = shown.find("(**CARRIER DROPPED**)") != std::string::npos;
    EXPECT_EQ(carrier_message, c.ending != Ending::sigterm);
    if (c.ending == Ending::sigterm) {
        EXPECT_EQ(door.caller_received().size(), sent_before_the_end); // nothing after the signal
    }
}

std::vector<Case> all_cases()
{
    std::vector<Case> cases;
    for (const WaitPoint& point : {KEY_PROMPT, HINT_PAUSE, STAGE_PAUSE})
        for (const Line& line : LINES)
            for (Ending ending : {Ending::hang_up, Ending::hang_up_and_sighup, Ending::sigterm})
                cases.push_back({point, line, ending});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Waits, EndingTest, ::testing::ValuesIn(all_cases()), [](const auto& info) {
    return std::string(info.param.point.name) + info.param.line.name +
           ending_name(info.param.ending);
});

} // namespace
