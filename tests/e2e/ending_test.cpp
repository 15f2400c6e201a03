// The built door ending where it is: at the key prompt, in the middle of
// the page and in each pause of the fatal error report, because the caller
// hung up (alone, or with the SIGHUP a session's hang-up brings), because the
// board hung up on the caller with SIGHUP, or because the system sent
// SIGTERM or SIGINT, also with those signals blocked by the board that
// started the door; on every kind of caller's line. Every way must end
// promptly with exit status 0, a hang-up as a lost carrier and never a log
// line, the caller's line and the sysop's terminal handed back as found, and
// no process left.
#include "support/board_node.h"
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

using Clock = std::chrono::steady_clock;

struct WaitPoint {
    const char* name;
    bool without_quotes; // the page then fails into the report
    // What the caller has received when the door waits there; nullptr in the
    // middle of the page, where the caller's line takes nothing.
    const char* last_sent;
    // The last text the local screen shows there.
    const char* last_shown;
};

const WaitPoint KEY_PROMPT = {"KeyPrompt", false, "SLAP THAT KEY\x1b[0;1;33;40m>>\x1b[0;35;40m=-",
                              "SLAP THAT KEY"};
const WaitPoint MID_PAGE = {"MidPage", false, nullptr, nullptr};
const WaitPoint HINT_PAUSE = {"HintPause", true,
                              "Do not clone com ports\r\n-------------------------\r\n",
                              "Do not clone com ports"};
const WaitPoint STAGE_PAUSE = {"StagePause", true, "Error Caused by 1", "Error Caused by 1"};

const char* const NOTHING_THE_DOOR_SENDS = "\x01";

// A full networks column, a long quote and a UTF-8 caller make the page more
// than the driver holds: the line that takes nothing holds the door before
// the page's end.
const char* const LONG_QUOTE =
    "Hang up gently, for the line you drop may be the last one to a friend's board";

std::string full_networks_column()
{
    std::string records;
    for (char number = '1'; number <= '7'; ++number)
        records += network_record(std::string("LONGNETWORKNAME").replace(14, 1, 1, number), 65535);
    return records;
}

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

struct Ending {
    const char* name;
    bool hang_up; // the caller's end is closed
    int signal;   // then sent to the door, 0 for none
    bool blocked_by_the_board;
};

const Ending HANG_UP = {"HangUp", true, 0, false};
const Ending HANG_UP_AND_SIGHUP = {"HangUpAndSighup", true, SIGHUP, false};
// The board hangs up on a caller whose line is still there.
const Ending BOARDS_SIGHUP = {"Sighup", false, SIGHUP, false};
const Ending TERMINATE = {"Sigterm", false, SIGTERM, false};
const Ending BLOCKED_ENDINGS[] = {
    {"SighupBlocked", false, SIGHUP, true},
    {"SigtermBlocked", false, SIGTERM, true},
    {"SigintBlocked", false, SIGINT, true},
};

bool is_lost_carrier(const Ending& ending)
{
    return ending.hang_up || ending.signal == SIGHUP;
}

struct Case {
    std::string name;
    WaitPoint point;
    Line line;
    Ending ending;
};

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

// The door asleep for a tenth of a second running, as it is once the line
// stopped taking its output; false after seconds.
bool asleep_a_while(pid_t pid, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
    for (int asleep = 0; asleep < 10; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        if (Clock::now() >= deadline)
            return false;
        const std::string stat = read_file(stat_path);
        const std::size_t name_end = stat.rfind(')');
        const bool sleeping = name_end != std::string::npos && name_end + 2 < stat.size() &&
                              stat[name_end + 2] == 'S';
        asleep = sleeping ? asleep + 1 : 0;
    }
    return true;
}

bool is_mid_page(const WaitPoint& point)
{
    return point.last_sent == nullptr;
}

// The sample node as the wait point needs it.
void write_node(const std::filesystem::path& directory, const WaitPoint& point)
{
    write_sample_node(directory);
    if (point.without_quotes)
        std::filesystem::remove(directory / "quotes.txt");
    if (is_mid_page(point)) {
        write_file(directory / "quotes.txt", std::string(LONG_QUOTE) + "\r\n");
        write_file(directory / "data/NETWORKS.DAT", full_networks_column());
    }
}

DoorRunOptions run_options(const std::filesystem::path& directory, const WaitPoint& point)
{
    DoorRunOptions run;
    run.binary = KESTREL_BINARY;
    run.node_directory = directory;
    if (is_mid_page(point)) {
        run.caller_stalled = true;
        // A local stream socket stays full while nobody reads it; a TCP one
        // frees room as what it sent is acknowledged.
        run.socket_kind = StreamSockets::Kind::unix_pair;
        run.environment.emplace_back("KESTREL_CALLER_CHARSET", "utf-8");
    }
    return run;
}

// Until the door is where the point says: asleep in the held page, or with
// the point's last bytes sent and well inside the wait.
void reach(DoorProcess& door, const WaitPoint& point)
{
    if (is_mid_page(point)) {
        ASSERT_TRUE(asleep_a_while(door.pid(), 10)) << door.output();
        return;
    }
    ASSERT_TRUE(door.wait_for_caller(point.last_sent)) << door.output();
    EXPECT_FALSE(door.wait_for_caller(NOTHING_THE_DOOR_SENDS, 0.2));
}

// A suite whose doors' orphans the test process adopts, so that
// no_process_left sees them. Only while the suite runs: what other suites'
// processes leave behind (a sanitizer's symbolizer that outlives a door
// killed by a signal) is not counted as the door's.
template <typename Param> class AdoptingTest : public ::testing::TestWithParam<Param> {
protected:
    static void SetUpTestSuite() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    static void TearDownTestSuite() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

class EndingTest : public AdoptingTest<Case> {
protected:
    void SetUp() override { write_node(scratch.path(), GetParam().point); }

    bool mid_page() const { return is_mid_page(GetParam().point); }

    DoorRunOptions options() const
    {
        DoorRunOptions run = run_options(scratch.path(), GetParam().point);
        run.caller_line = GetParam().line.kind;
        if (GetParam().ending.blocked_by_the_board)
            run.blocked_signals = {SIGHUP, SIGTERM, SIGINT};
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
        if (line == nullptr || c.ending.hang_up)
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

TEST_P(EndingTest, EndsPromptlyHandingBackItsTerminals)
{
    const Case& c = GetParam();
    DoorProcess door(options());
    reach(door, c.point);
    if (HasFatalFailure())
        return;

    const auto ended_at = Clock::now();
    if (c.ending.hang_up)
        door.hang_up_caller();
    if (c.ending.signal != 0)
        kill(door.pid(), c.ending.signal);
    const std::size_t sent_before_the_end = door.caller_received().size();
    EXPECT_EQ(door.wait_exit(3.0), 0) << door.output();
    const double seconds = record_seconds_to_end(ended_at, std::string("the ") + c.ending.name);
    EXPECT_LT(seconds, 3.0);

    EXPECT_TRUE(no_process_left());
    ASSERT_NE(door.console_terminal(), nullptr);
    EXPECT_TRUE(same_settings(door.console_terminal()->slave_settings(),
                              door.console_terminal()->initial_settings()));
    expect_line_handed_back(door);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "DEBUG.MUL"));

    const std::string shown = read_snapshot(door.snapshot_path()).screen_text();
    EXPECT_EQ(shown.find("(**CARRIER DROPPED**)") != std::string::npos, is_lost_carrier(c.ending));
    EXPECT_EQ(shown.find("Error Writing"), std::string::npos);
    if (mid_page()) {
        // Ended inside the page: its top drawn, its key prompt not.
        EXPECT_NE(shown.find("KESTREL BY"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("SLAP THAT KEY"), std::string::npos) << shown;
    } else if (!c.ending.hang_up) {
        EXPECT_EQ(door.caller_received().size(), sent_before_the_end); // nothing after the signal
    }
}

// Every ending on every line; the mask the board hands on is the door's
// whatever its line, so the blocked signals are tried on one.
std::vector<Case> all_cases()
{
    std::vector<Case> cases;
    const auto add = [&cases](const WaitPoint& point, const Line& line, const Ending& ending) {
        cases.push_back({std::string(point.name) + line.name + ending.name, point, line, ending});
    };
    for (const WaitPoint& point : {KEY_PROMPT, MID_PAGE, HINT_PAUSE, STAGE_PAUSE}) {
        for (const Line& line : LINES)
            for (const Ending& ending : {HANG_UP, HANG_UP_AND_SIGHUP, BOARDS_SIGHUP, TERMINATE})
                add(point, line, ending);
        for (const Ending& ending : BLOCKED_ENDINGS)
            add(point, LINES[0], ending);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Waits, EndingTest, ::testing::ValuesIn(all_cases()), CaseName{});

// The sysop's terminal, the door's controlling one, hangs up: the SIGHUP that
// brings is the console's, so the console is dropped and the caller's call
// goes on to its own end.
class ConsoleHangUpTest : public AdoptingTest<WaitPoint> {
protected:
    void SetUp() override { write_node(scratch.path(), GetParam()); }
    ScratchDir scratch;
};

TEST_P(ConsoleHangUpTest, TheCallerGoesOn)
{
    const WaitPoint& point = GetParam();
    DoorRunOptions run = run_options(scratch.path(), point);
    run.console_on_stdio = true;
    run.console_variable = false;
    DoorProcess door(run);
    reach(door, point);
    if (HasFatalFailure())
        return;

    door.hang_up_console();
    EXPECT_FALSE(door.wait_for_caller(NOTHING_THE_DOOR_SENDS, 0.5));
    ASSERT_TRUE(door.running());
    if (is_mid_page(point)) {
        door.hang_up_caller(); // the caller's own ending
    } else if (point.without_quotes) {
        EXPECT_TRUE(door.wait_for_caller("Ending program")); // the report runs to its end
    } else {
        door.send_caller("x");
    }
    EXPECT_EQ(door.wait_exit(10), 0);
    EXPECT_TRUE(no_process_left());
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "DEBUG.MUL"));
    const std::string shown = read_snapshot(door.snapshot_path()).screen_text();
    EXPECT_EQ(shown.find("(**CARRIER DROPPED**)") != std::string::npos, is_mid_page(point));
}

INSTANTIATE_TEST_SUITE_P(Waits, ConsoleHangUpTest,
                         ::testing::Values(KEY_PROMPT, MID_PAGE, STAGE_PAUSE), CaseName{});

// Local mode: no caller to lose, so the board's SIGHUP ends the door as
// SIGTERM does, with nothing on the screen. The console is standard
// input/output there, as a local run on a board's terminal has it.
class LocalSighupTest : public AdoptingTest<WaitPoint> {
protected:
    void SetUp() override
    {
        write_node(scratch.path(), GetParam());
        std::vector<std::string> lines = sample_chain_lines();
        lines[19] = "0"; // the connection rate
        lines[30] = "0"; // the port rate
        write_file(scratch.path() / "CHAIN.TXT", crlf_lines(lines));
    }

    // The caller's pseudo-terminal is the console here: the mirror shows it.
    DoorRunOptions local_run() const
    {
        DoorRunOptions run = run_options(scratch.path(), GetParam());
        run.caller_line = CallerLine::stdio;
        run.console = false;
        run.console_variable = false;
        return run;
    }

    ScratchDir scratch;
};

TEST_P(LocalSighupTest, EndsAsSigtermDoes)
{
    DoorProcess door(local_run());
    ASSERT_TRUE(door.wait_for_caller(GetParam().last_shown)) << door.caller_received();
    EXPECT_FALSE(door.wait_for_caller(NOTHING_THE_DOOR_SENDS, 0.2));

    const auto signalled = Clock::now();
    kill(door.pid(), SIGHUP);
    EXPECT_EQ(door.wait_exit(3.0), 0);
    const double seconds = record_seconds_to_end(signalled, "SIGHUP");
    EXPECT_LT(seconds, 3.0);
    EXPECT_TRUE(no_process_left());
    const PtyPair& terminal = *door.caller_terminal();
    EXPECT_TRUE(same_settings(terminal.slave_settings(), terminal.initial_settings()));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "DEBUG.MUL"));
    const std::string shown = read_snapshot(door.snapshot_path()).screen_text();
    EXPECT_EQ(shown.find("(**CARRIER DROPPED**)"), std::string::npos);
}

// A local run's console is all it has: once that terminal hangs up, nobody
// can see the door or give it a key, so the key prompt ends it as SIGTERM
// does. The report's pauses end on their own and the report runs out.
TEST_P(LocalSighupTest, AConsoleHangUpEndsIt)
{
    DoorProcess door(local_run());
    ASSERT_TRUE(door.wait_for_caller(GetParam().last_shown)) << door.caller_received();

    const auto hung_up = Clock::now();
    door.hang_up_caller(); // the console's terminal, standard input/output here
    const double limit = GetParam().without_quotes ? 10.0 : 3.0;
    EXPECT_EQ(door.wait_exit(limit), 0);
    const double seconds = record_seconds_to_end(hung_up, "the console hung up");
    EXPECT_LT(seconds, limit);
    EXPECT_TRUE(no_process_left());
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "DEBUG.MUL"));
    const std::string shown = read_snapshot(door.snapshot_path()).screen_text();
    EXPECT_EQ(shown.find("(**CARRIER DROPPED**)"), std::string::npos);
}

// The page is drawn at once in local mode: nothing holds it mid-way.
INSTANTIATE_TEST_SUITE_P(Waits, LocalSighupTest,
                         ::testing::Values(KEY_PROMPT, HINT_PAUSE, STAGE_PAUSE), CaseName{});

} // namespace
