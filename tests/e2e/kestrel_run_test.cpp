// kestrel-run as a door author uses it: the statistics door and hello_door
// run on every board and line it plays, scripted, each caller's last screen
// compared with the page the door must show. KESTREL_RUN names an installed
// kestrel-run (make check sets it), KESTREL_HELLO_DOOR an installed door.
#include "run/caller_terminal.h"
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/full_disk.h"
#include "support/pty_pair.h"
#include "support/stats_page.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {
namespace {

using kestrel::PrintTo;

namespace fs = std::filesystem;

const fs::path EXAMPLES = fs::path(KESTREL_SOURCE_DIR) / "examples";

fs::path kestrel_run_binary()
{
    return example_door_binary("KESTREL_RUN", KESTREL_RUN_BINARY);
}

fs::path hello_door_binary()
{
    return example_door_binary("KESTREL_HELLO_DOOR", HELLO_DOOR_BINARY);
}

fs::path oneliners_binary()
{
    return example_door_binary("KESTREL_ONELINERS_DOOR", ONELINERS_BINARY);
}

const std::string USER = "Mara Quill";
const std::string ALIAS = "NIGHTHAWK";

enum class TestDoor { statistics, hello, oneliners };

struct RunCase {
    std::string name;
    TestDoor door;
    std::string board;
    std::string line;
    std::string charset;
};

// Its name, as the test's name ends: Statistics_door_sys_pty_cp437.
std::string case_name(TestDoor door, const std::string& board, const std::string& line,
                      const std::string& charset)
{
    const char* door_name = door == TestDoor::statistics ? "Statistics_"
                            : door == TestDoor::hello    ? "HelloDoor_"
                                                         : "Oneliners_";
    std::string name = door_name + board + "_" + line + "_" + charset;
    for (char& c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0)
            c = '_';
    }
    return name;
}

RunCase run_case(TestDoor door, const std::string& board, const std::string& line,
                 const std::string& charset = "cp437")
{
    return {case_name(door, board, line, charset), door, board, line, charset};
}

std::vector<RunCase> every_board_and_line()
{
    std::vector<RunCase> cases;
    for (TestDoor door : {TestDoor::statistics, TestDoor::hello, TestDoor::oneliners}) {
        for (const char* board : {"wwiv", "door.sys", "dorinfo", "door32"}) {
            for (const char* line : {"pty", "socket", "telnet", "stdio", "tcp"})
                cases.push_back(run_case(door, board, line));
        }
    }
    cases.push_back(run_case(TestDoor::statistics, "wwiv", "telnet", "utf-8"));
    cases.push_back(run_case(TestDoor::hello, "door32", "pty", "utf-8"));
    return cases;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string screen_of(const std::string& bytes)
{
    CallerTerminal terminal;
    terminal.feed(bytes);
    return terminal_screen_text(terminal);
}

// Rows as --screen writes them: each ended by LF, the cursor last.
std::string screen_rows(std::vector<std::string> rows, int cursor_row, int cursor_column)
{
    rows.resize(25);
    std::string text;
    for (const std::string& row : rows)
        text += row + "\n";
    return text + "cursor " + std::to_string(cursor_row) + " " + std::to_string(cursor_column) +
           "\n";
}

// The statistics page for the chain.txt kestrel-run wrote, the key prompt
// taken away by the caller's key. The page shows each line as an item: its
// blanks at either end left out (WWIV 5 pads the gold).
std::string expected_statistics_page(const fs::path& node)
{
    std::vector<std::string> items = lines_of(read_file(node / "chain.txt"));
    for (std::string& item : items) {
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
    }
    return screen_of(expected_page(items, "1") + PAGE_PROMPT_ERASE);
}

// Under DOOR.SYS, DORINFO1.DEF and DOOR32.SYS, without WWIV's CHAIN.TXT, the
// statistics door has no page: the caller gets its error report, hint 2 the
// cause.
std::string expected_error_report()
{
    return screen_rows(
        {"ERROR mm-dd-yyyy hh:mm:ss", "-------------------------", "1. Network Files do not exist",
         "2. WWIV was improperly installed (or Non-WWIV BBS)",
         "3. Two nodes loaded at 100% same time", "4. Invalid COM port, Do not clone com ports",
         "-------------------------", "Error Caused by 2", "Ending program"},
        9, 15);
}

// The report's date and time are the run's own.
std::string without_clock(const std::string& screen)
{
    static const std::regex CLOCK("\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d");
    return std::regex_replace(screen, CLOCK, "mm-dd-yyyy hh:mm:ss");
}

// welcome.ans as a terminal shows it, then the door's question and answer.
std::string expected_hello_screen()
{
    std::vector<std::string> rows =
        lines_of(screen_of("\x1b[2J\x1b[H" + read_file(EXAMPLES / "welcome.ans")));
    rows.resize(18);
    rows.push_back(std::string(24, ' ') + "(" + std::string(30, '-') + ")");
    rows.push_back("What should we call you? nighthawk");
    rows.push_back("Pleased to meet you, Nighthawk!");
    return screen_rows(rows, 23, 1);
}

// A fresh wall with the caller's line on it: the author as the drop file
// names the caller (WWIV's and DOOR32.SYS's handle, DOOR.SYS's name, and
// DORINFO1.DEF's first and last name, which ENiGMA½ fills with the handle).
std::string expected_wall(const RunCase& run)
{
    const std::string author = run.board == "wwiv" || run.board == "door32" ? ALIAS
                               : run.board == "dorinfo"                     ? ALIAS + " " + ALIAS
                                                                            : USER;
    return screen_rows({std::string(30, ' ') + "The One-Liners Wall", "", author + ": Hello wall",
                        "", "Your line is on the wall."},
                       6, 1);
}

std::string script_for(const RunCase& run)
{
    if (run.door == TestDoor::oneliners)
        return "wait \"(Y/N)?\"\n"
               "type y\n"
               "wait \"Your line:\"\n"
               "type Hello wall\\r\n"
               "wait \"Your line is on the wall.\"\n"
               "type x\n";
    if (run.door == TestDoor::hello)
        return "wait \"What should we call you?\"\n"
               "type nighthawk\\r\n"
               "wait \"Pleased to meet you, Nighthawk!\"\n"
               "key enter\n";
    if (run.board == "wwiv")
        return "# the page is whole once its prompt is\n"
               "wait \"SLAP THAT KEY>>=-\"\n"
               "type x\n";
    return "wait \"Ending program\" 20\n";
}

class KestrelRunFixture : public ::testing::Test {
protected:
    // kestrel-run in the scratch directory, the node folder node/ in it kept.
    DoorRunOptions options(const std::vector<std::string>& run_options,
                           const std::vector<std::string>& door) const
    {
        DoorRunOptions run;
        run.binary = kestrel_run_binary();
        run.node_directory = scratch.path();
        run.arguments = {"--node", node().string(), "--keep"};
        run.arguments.insert(run.arguments.end(), run_options.begin(), run_options.end());
        run.arguments.push_back("--");
        run.arguments.insert(run.arguments.end(), door.begin(), door.end());
        run.line_variable.clear();
        run.console = false;
        run.console_variable = false;
        return run;
    }

    DoorProcess start(const std::vector<std::string>& run_options,
                      const std::vector<std::string>& door) const
    {
        return DoorProcess(options(run_options, door));
    }

    fs::path node() const { return scratch.path() / "node"; }

    ScratchDir scratch;
};

class KestrelRunTest : public KestrelRunFixture, public ::testing::WithParamInterface<RunCase> {};

TEST_P(KestrelRunTest, ShowsTheCallerThePageOnEveryBoardAndLine)
{
    const RunCase& run = GetParam();
    write_file(scratch.path() / "script.txt", script_for(run));
    std::vector<std::string> door;
    std::vector<std::string> options = {"--board",   run.board,    "--line",    run.line,
                                        "--charset", run.charset,  "--user",    USER,
                                        "--alias",   ALIAS,        "--script",  "script.txt",
                                        "--screen",  "screen.txt", "--timeout", "40"};
    if (run.door == TestDoor::statistics) {
        write_page_node_files(scratch.path());
        options.insert(options.end(), {"--networks", "data/NETWORKS.DAT"});
        door = {KESTREL_BINARY};
    } else if (run.door == TestDoor::hello) {
        fs::copy_file(EXAMPLES / "welcome.ans", scratch.path() / "welcome.ans");
        door = {hello_door_binary().string(), "{drop}", "welcome.ans"};
    } else {
        door = {oneliners_binary().string(), "{drop}", scratch.path().string()};
    }
    DoorProcess kestrel_run = start(options, door);
    ASSERT_EQ(kestrel_run.wait_exit(50), 0) << kestrel_run.output();

    const std::string screen = read_file(scratch.path() / "screen.txt");
    if (run.door == TestDoor::hello) {
        EXPECT_EQ(screen, expected_hello_screen());
    } else if (run.door == TestDoor::oneliners) {
        EXPECT_EQ(screen, expected_wall(run));
    } else if (run.board == "wwiv") {
        EXPECT_EQ(screen, expected_statistics_page(node()));
        EXPECT_NE(screen.find("Handle        =  NIGHTHAWK #2"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Realname      =  Mara Quill"), std::string::npos) << screen;
    } else {
        EXPECT_EQ(without_clock(screen), expected_error_report());
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, KestrelRunTest, ::testing::ValuesIn(every_board_and_line()),
                         CaseName{});

// Boards put the drop file and --line= where their set-up says: before an
// example door's own argument, after it (kestrel-run adds both last), or
// with none of its own (ENiGMA's socket entry, {dropFilePath} --line=...).
// Each door finds its own argument, or its default, all the same.
TEST_F(KestrelRunFixture, TheExampleDoorsFindTheirOwnArgumentWhereverTheLineStands)
{
    const fs::path walls = scratch.path() / "walls";
    fs::create_directory(walls);
    struct Placement {
        const char* name;
        std::vector<std::string> arguments; // OWN stands for the door's own
        bool own;
    };
    const Placement placements[] = {
        {"line first", {"--line=stdio", "{drop}", "OWN"}, true},
        {"line last", {"OWN"}, true},
        {"no argument of its own", {"{drop}", "--line=stdio"}, false},
    };
    for (const TestDoor example : {TestDoor::hello, TestDoor::oneliners}) {
        const RunCase run = run_case(example, "door32", "stdio");
        for (const Placement& placement : placements) {
            SCOPED_TRACE(run.name + ", " + placement.name);
            // hello_door's own screen is other.ans: welcome.ans is there only
            // for the run that has no argument of its own.
            fs::remove_all(node());
            fs::remove(scratch.path() / "welcome.ans");
            fs::remove(scratch.path() / "oneliners.txt");
            fs::remove(walls / "oneliners.txt");
            const bool hello = example == TestDoor::hello;
            if (hello)
                fs::copy_file(EXAMPLES / "welcome.ans",
                              scratch.path() / (placement.own ? "other.ans" : "welcome.ans"),
                              fs::copy_options::overwrite_existing);
            std::vector<std::string> door = {hello ? hello_door_binary().string()
                                                   : oneliners_binary().string()};
            for (const std::string& argument : placement.arguments)
                door.push_back(argument != "OWN" ? argument : hello ? "other.ans" : walls.string());
            write_file(scratch.path() / "script.txt", script_for(run));
            DoorProcess kestrel_run =
                start({"--board", "door32", "--line", "stdio", "--user", USER, "--alias", ALIAS,
                       "--script", "script.txt", "--screen", "screen.txt", "--timeout", "40"},
                      door);
            ASSERT_EQ(kestrel_run.wait_exit(50), 0) << kestrel_run.output();
            const std::string screen = read_file(scratch.path() / "screen.txt");
            EXPECT_EQ(screen, hello ? expected_hello_screen() : expected_wall(run));
            if (!hello) {
                EXPECT_TRUE(fs::exists((placement.own ? walls : scratch.path()) / "oneliners.txt"));
            }
        }
    }
}

// The sysop guide's WWIV 5 chains, as written, under kestrel-run playing
// WWIV 5: its chain.txt and WWIV_INSTANCE, the chain run through bash -c,
// %C the drop file and %H the socket kestrel-run hands over on descriptor 3.
TEST_F(KestrelRunFixture, TheGuidesWwiv5ChainsRunAsWritten)
{
    const std::string guide = read_file(fs::path(KESTREL_SOURCE_DIR) / "docs" / "sysop-guide.md");
    write_page_node_files(scratch.path());
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    fs::create_symlink(KESTREL_BINARY, bin / "kestrel");
    const std::pair<const char*, const char*> chains[] = {
        {"stdio", "cd /opt/wwiv/doors/kestrel && KESTREL_LINE=stdio exec kestrel %C"},
        {"telnet", "cd /opt/wwiv/doors/kestrel && KESTREL_LINE=telnet:%H exec kestrel %C"},
        {"socket", "cd /opt/wwiv/doors/kestrel && KESTREL_LINE=fd:%H exec kestrel %C"},
    };
    for (const auto& [line, chain] : chains) {
        SCOPED_TRACE(chain);
        EXPECT_NE(guide.find(chain), std::string::npos) << "not in the guide as written";
        fs::remove_all(node());
        std::string command = chain;
        command.replace(command.find("/opt/wwiv/doors/kestrel"), 23, scratch.path().string());
        command.replace(command.find("%C"), 2, "{drop}");
        if (const std::size_t handle = command.find("%H"); handle != std::string::npos)
            command.replace(handle, 2, "3");
        command = "PATH=" + bin.string() + ":$PATH; " + command;
        write_file(scratch.path() / "script.txt",
                   script_for(run_case(TestDoor::statistics, "wwiv", line)));
        DoorProcess kestrel_run =
            start({"--board", "wwiv", "--line", line, "--user", USER, "--alias", ALIAS,
                   "--networks", "data/NETWORKS.DAT", "--script", "script.txt", "--screen",
                   "screen.txt", "--timeout", "40"},
                  {"/bin/bash", "-c", command});
        ASSERT_EQ(kestrel_run.wait_exit(50), 0) << kestrel_run.output();
        EXPECT_EQ(read_file(scratch.path() / "screen.txt"), expected_statistics_page(node()));
    }
}

// A run that does not go as its script says: kestrel-run's own status, the
// step and what it expected, the caller's screen, and the door ended.
struct FailureCase {
    std::string name;
    std::string script;
    std::vector<std::string> options;
    int status;
    std::vector<std::string> report; // each somewhere in kestrel-run's output
};

const std::string PAGE_ROW_2 = " 2|                      -=<<KESTREL BY JAX ORRIN [4.00]>>=-\n";
const std::string PAGE_WAIT = "wait \"SLAP THAT KEY>>=-\"\n";

std::vector<FailureCase> failures()
{
    return {
        {"WaitedForTextNotShown",
         PAGE_WAIT + "wait \"No such words\" 1\n",
         {},
         125,
         {"kestrel-run: step failed (script line 2): wait \"No such words\" 1\n",
          "  \"No such words\" was not on the screen after 1 s\nThe caller's screen:\n", PAGE_ROW_2,
          "cursor 21 51\n"}},
        {"ExpectedTextNotInTheRow",
         "# the handle's row\n" + PAGE_WAIT + "expect 6 NOBODY\n",
         {},
         125,
         {"kestrel-run: step failed (script line 3): expect 6 NOBODY\n",
          "  row 6 does not hold \"NOBODY\": it reads \"\u2502 Handle        =  Caller One #2",
          PAGE_ROW_2}},
        {"TimeRanOut",
         PAGE_WAIT,
         {"--timeout", "1"},
         124,
         {"kestrel-run: the door still ran after 1 s (--timeout): it was hung up and sent "
          "SIGHUP\n"}},
    };
}

class KestrelRunFailureTest : public KestrelRunFixture,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(KestrelRunFailureTest, SaysWhatFailedAndEndsTheDoor)
{
    const FailureCase& failure = GetParam();
    write_page_node_files(scratch.path());
    write_file(scratch.path() / "script.txt", failure.script);
    std::vector<std::string> options = {"--script", "script.txt", "--screen", "screen.txt"};
    options.insert(options.end(), failure.options.begin(), failure.options.end());
    const auto started = std::chrono::steady_clock::now();
    DoorProcess kestrel_run = start(options, {KESTREL_BINARY});
    EXPECT_EQ(kestrel_run.wait_exit(20), failure.status) << kestrel_run.output();
    // The door waited for a key: the hang-up ended it.
    EXPECT_LT(record_seconds_to_end(started, "kestrel-run started"), 5.0);
    for (const std::string& part : failure.report)
        EXPECT_NE(kestrel_run.output().find(part), std::string::npos)
            << "no \"" << part << "\" in:\n"
            << kestrel_run.output();
    EXPECT_NE(read_file(scratch.path() / "screen.txt").find("SLAP THAT KEY"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Scripts, KestrelRunFailureTest, ::testing::ValuesIn(failures()),
                         CaseName{});

// What the door is handed, as a board hands it: a door of the test's own (a
// shell) writes down its arguments, the line's variables, its descriptors 3
// and 0 and its drop file's first lines. The user's own KESTREL_LINE and
// WWIV_INSTANCE must not reach it.
struct HandOverCase {
    std::string name;
    std::string board;
    std::string line;
    std::string node_number;
    std::string line_value;    // a pattern
    std::string descriptor_3;  // a pattern for what it is
    std::string descriptor_0;  // a pattern
    std::string wwiv_instance; // empty: unset
    std::string door32_line;   // its first two lines, "" for another board
};

const std::string A_PTY = "/dev/pts/[0-9]+";
const std::string A_SOCKET = "socket:\\[[0-9]+\\]";

const HandOverCase HAND_OVERS[] = {
    {"PtyDevice", "door32", "pty", "1", A_PTY, A_PTY, "/dev/null", "", "1\n3\n"},
    {"Socket", "door32", "socket", "1", "fd:3", A_SOCKET, "/dev/null", "", "1\n3\n"},
    {"TelnetSocket", "door32", "telnet", "1", "telnet:3", A_SOCKET, "/dev/null", "", "2\n3\n"},
    {"Stdio", "door32", "stdio", "1", "stdio", "", A_PTY, "", "2\n-1\n"},
    {"TcpPortToConnectTo", "door32", "tcp", "1", "tcp:127\\.0\\.0\\.1:[0-9]+", "", "/dev/null", "",
     "2\n-1\n"},
    {"WwivNodeThree", "wwiv", "socket", "3", "fd:3", A_SOCKET, "/dev/null", "3", ""},
};

const char* const RECORDING_DOOR = "printf '%s\\n' \"$@\" > args.txt\n"
                                   "echo \"$KESTREL_LINE\" > line.txt\n"
                                   "echo \"${WWIV_INSTANCE-unset}\" > instance.txt\n"
                                   "echo \"$KESTREL_CONSOLE\" > console.txt\n"
                                   "readlink /proc/$$/fd/3 > fd3.txt\n"
                                   "readlink /proc/$$/fd/0 > fd0.txt\n"
                                   "readlink /proc/$$/fd/$LEAKED_FD > leaked.txt\n"
                                   "head -n 2 \"$1\" | tr -d '\\r' > door32.txt\n";

std::string first_line(const fs::path& path)
{
    const std::string text = read_file(path);
    return text.substr(0, text.find('\n'));
}

class KestrelRunHandOverTest : public KestrelRunFixture,
                               public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(KestrelRunHandOverTest, GivesTheDoorItsLineAsTheBoardWould)
{
    const HandOverCase& c = GetParam();
    DoorRunOptions run = options({"--board", c.board, "--line", c.line, "--node-number",
                                  c.node_number, "--script", "/dev/null"},
                                 {"/bin/sh", "-c", RECORDING_DOOR, "sh", "{drop}"});
    const int null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int inherited = fcntl(null_input, F_DUPFD, 20); // not close-on-exec
    close(null_input);
    run.environment = {{"KESTREL_LINE", "/dev/ttyS0"},
                       {"WWIV_INSTANCE", "9"},
                       {"LEAKED_FD", std::to_string(inherited)}};
    DoorProcess kestrel_run(run);
    close(inherited);
    ASSERT_EQ(kestrel_run.wait_exit(20), 0) << kestrel_run.output();

    const std::string line_value = first_line(scratch.path() / "line.txt");
    EXPECT_TRUE(std::regex_match(line_value, std::regex(c.line_value))) << line_value;
    const std::string drop = (node() / (c.board == "wwiv" ? "chain.txt" : "door32.sys")).string();
    EXPECT_EQ(read_file(scratch.path() / "args.txt"), drop + "\n--line=" + line_value + "\n");
    EXPECT_EQ(first_line(scratch.path() / "instance.txt"),
              c.wwiv_instance.empty() ? "unset" : c.wwiv_instance);
    EXPECT_EQ(first_line(scratch.path() / "console.txt"), "none");
    for (const auto& [file, pattern] :
         {std::pair{"fd3.txt", c.descriptor_3}, std::pair{"fd0.txt", c.descriptor_0}}) {
        const std::string link = first_line(scratch.path() / file);
        EXPECT_TRUE(std::regex_match(link, std::regex(pattern))) << file << ": " << link;
    }
    // Nothing kestrel-run itself inherited (the test runs it with one open).
    EXPECT_EQ(read_file(scratch.path() / "leaked.txt"), "");
    if (c.line == "pty") {
        EXPECT_EQ(first_line(scratch.path() / "fd3.txt"), line_value);
    }
    if (!c.door32_line.empty()) {
        EXPECT_EQ(read_file(scratch.path() / "door32.txt"), c.door32_line);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, KestrelRunHandOverTest, ::testing::ValuesIn(HAND_OVERS),
                         CaseName{});

// The records of a call: the asciicast's output events, one after another,
// and the raw bytes each draw the caller's last screen again.
std::string json_text(const std::string& quoted)
{
    std::string text;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        // An escape's character stands for itself but for \\u and its digits.
        if (quoted[i] == '\\' && quoted[++i] == 'u') {
            text.push_back(static_cast<char>(std::stoi(quoted.substr(i + 1, 4), nullptr, 16)));
            i += 4;
        } else {
            text.push_back(quoted[i]);
        }
    }
    return text;
}

using KestrelRunRecordsTest = KestrelRunFixture;

TEST_F(KestrelRunRecordsTest, TheCastAndTheBytesReplayTheCallersScreen)
{
    fs::copy_file(EXAMPLES / "welcome.ans", scratch.path() / "welcome.ans");
    write_file(scratch.path() / "script.txt", script_for(run_case(TestDoor::hello, "", "")));
    DoorProcess kestrel_run = start({"--board", "door.sys", "--line", "socket", "--charset",
                                     "utf-8", "--script", "script.txt", "--screen", "screen.txt",
                                     "--cast", "call.cast", "--bytes", "call.bytes"},
                                    {hello_door_binary().string(), "{drop}", "welcome.ans"});
    ASSERT_EQ(kestrel_run.wait_exit(20), 0) << kestrel_run.output();
    const std::string screen = read_file(scratch.path() / "screen.txt");
    EXPECT_EQ(screen, expected_hello_screen());

    const std::vector<std::string> cast = lines_of(read_file(scratch.path() / "call.cast"));
    ASSERT_GT(cast.size(), 2u);
    EXPECT_EQ(cast[0].rfind("{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": ", 0),
              0u)
        << cast[0];
    static const std::regex EVENT("\\[([0-9]+\\.[0-9]{6}), \"o\", (\".*\")\\]");
    std::string shown;
    double last_time = 0;
    for (std::size_t i = 1; i < cast.size(); ++i) {
        std::smatch event;
        ASSERT_TRUE(std::regex_match(cast[i], event, EVENT)) << cast[i];
        const double time = std::stod(event[1]);
        EXPECT_GE(time, last_time);
        last_time = time;
        shown += json_text(event[2]);
    }
    CallerTerminal replayed(CallerCharset::utf8);
    replayed.feed(shown);
    EXPECT_EQ(terminal_screen_text(replayed), screen);
    CallerTerminal received(CallerCharset::utf8);
    received.feed(read_file(scratch.path() / "call.bytes"));
    EXPECT_EQ(terminal_screen_text(received), screen);
}

// Without a script, in a terminal, the user is the caller: his keys reach
// the door, its screen is shown to him in UTF-8, Ctrl-] hangs up, and his
// terminal is handed back as it was.
using KestrelRunInteractiveTest = KestrelRunFixture;

TEST_F(KestrelRunInteractiveTest, TheUserIsTheCallerUntilHeHangsUp)
{
    fs::copy_file(EXAMPLES / "welcome.ans", scratch.path() / "welcome.ans");
    DoorRunOptions run = options({"--board", "door32", "--line", "socket"},
                                 {hello_door_binary().string(), "{drop}", "welcome.ans"});
    run.console_on_stdio = true;
    DoorProcess kestrel_run(run);
    ASSERT_TRUE(kestrel_run.wait_for_console("What should we call you?"))
        << kestrel_run.console_received();
    EXPECT_NE(kestrel_run.console_received().find("\u2554\u2550\u2550"), std::string::npos);
    kestrel_run.send_console("nighthawk\r");
    ASSERT_TRUE(kestrel_run.wait_for_console("Pleased to meet you, Nighthawk!"))
        << kestrel_run.console_received();
    const auto hung_up = std::chrono::steady_clock::now();
    kestrel_run.send_console("\x1d");
    EXPECT_EQ(kestrel_run.wait_exit(10), 0) << kestrel_run.console_received();
    EXPECT_LT(record_seconds_to_end(hung_up, "Ctrl-]"), 3.0);
    EXPECT_NE(kestrel_run.console_received().find("the door ended with status 0"),
              std::string::npos)
        << kestrel_run.console_received();
    expect_untouched(*kestrel_run.console_terminal());
}

// A --node folder holding a link where the drop file goes: kestrel-run says
// so and starts no door, the file outside is untouched, and nothing of the
// folder's own is taken away.
using KestrelRunNodeTest = KestrelRunFixture;

TEST_F(KestrelRunNodeTest, RefusesALinkInTheNodeFolderAndLeavesTheFolderAsItWas)
{
    fs::create_directories(node() / "data");
    write_file(scratch.path() / "outside.txt", "outside");
    fs::create_symlink(scratch.path() / "outside.txt", node() / "chain.txt");
    write_file(node() / "data/NETWORKS.DAT", "the board's own");
    DoorRunOptions run = options({"--script", "/dev/null"}, {"/bin/sh", "-c", "touch ran"});
    run.arguments.erase(run.arguments.begin() + 2); // without --keep
    DoorProcess kestrel_run(run);
    EXPECT_EQ(kestrel_run.wait_exit(10), 126);
    EXPECT_NE(kestrel_run.output().find("kestrel-run: " + (node() / "chain.txt").string() +
                                        ": something is there already"),
              std::string::npos)
        << kestrel_run.output();
    EXPECT_EQ(read_file(scratch.path() / "outside.txt"), "outside");
    EXPECT_TRUE(fs::is_symlink(node() / "chain.txt"));
    EXPECT_EQ(read_file(node() / "data/NETWORKS.DAT"), "the board's own");
    EXPECT_FALSE(fs::exists(scratch.path() / "ran"));
}

// What kestrel-run is given, taken safely: its status says what happened.
struct StatusCase {
    std::string name;
    std::vector<std::string> options;
    std::vector<std::string> door;
    int status;
    std::string said; // in its output
};

const StatusCase STATUS_CASES[] = {
    {"Version", {"--version"}, {}, 0, "kestrel-run " KESTREL_VERSION "\n"},
    {"TheDoorsOwnStatusWhenItEndedByItself", {"--keys", "x"}, {"/bin/false"}, 1, ""},
    {"TimeoutForEverRefused",
     {"--timeout", "inf"},
     {"/bin/true"},
     2,
     "bad value for --timeout: inf"},
    {"TimeoutPastADayRefused",
     {"--timeout", "9.3e9"},
     {"/bin/true"},
     2,
     "bad value for --timeout: 9.3e9"},
    {"SleepForEverRefused",
     {"--script", "forever.txt"},
     {"/bin/true"},
     2,
     "forever.txt: line 1: sleep needs SECONDS (0 to 86400)"},
    {"CastOnAFifoNotWaitedFor",
     {"--cast", "fifo", "--script", "/dev/null"},
     {"/bin/true"},
     126,
     "cannot write fifo: not a regular file"},
};

class KestrelRunStatusTest : public KestrelRunFixture,
                             public ::testing::WithParamInterface<StatusCase> {};

TEST_P(KestrelRunStatusTest, SaysWhatHappened)
{
    const StatusCase& c = GetParam();
    write_file(scratch.path() / "forever.txt", "sleep inf\n");
    ASSERT_EQ(mkfifo((scratch.path() / "fifo").c_str(), 0600), 0);
    DoorRunOptions run = options(c.options, c.door);
    if (c.door.empty())
        run.arguments.pop_back(); // no "--"
    DoorProcess kestrel_run(run);
    EXPECT_EQ(kestrel_run.wait_exit(5), c.status) << kestrel_run.output();
    EXPECT_NE(kestrel_run.output().find(c.said), std::string::npos) << kestrel_run.output();
}

INSTANTIATE_TEST_SUITE_P(Runs, KestrelRunStatusTest, ::testing::ValuesIn(STATUS_CASES), CaseName{});

using KestrelRunEdgeTest = KestrelRunFixture;

// A record the disk had no room for is not taken for written.
TEST_F(KestrelRunEdgeTest, ARecordNotWrittenWholeIsReported)
{
    fs::copy_file(EXAMPLES / "welcome.ans", scratch.path() / "welcome.ans");
    write_file(scratch.path() / "script.txt", script_for(run_case(TestDoor::hello, "", "")));
    const FullDisk full(900); // room for the drop file, not for the call
    DoorProcess kestrel_run = start({"--board", "door32", "--line", "socket", "--script",
                                     "script.txt", "--bytes", "call.bytes"},
                                    {hello_door_binary().string(), "{drop}", "welcome.ans"});
    EXPECT_EQ(kestrel_run.wait_exit(20), 126) << kestrel_run.output();
    EXPECT_NE(kestrel_run.output().find("kestrel-run: cannot write call.bytes: "),
              std::string::npos)
        << kestrel_run.output();
}

// A look straight after a key waits for the door's answer to it.
TEST_F(KestrelRunEdgeTest, ALookAfterTypingWaitsForTheEcho)
{
    write_file(scratch.path() / "script.txt", "wait \"Name?\"\n"
                                              "sleep 0.5\n"
                                              "type bob\n"
                                              "expect 2 \"got bob\"\n");
    DoorProcess kestrel_run =
        start({"--line", "socket", "--script", "script.txt"},
              {"/bin/sh", "-c",
               "printf 'Name? ' >&3; x=$(head -c 3 <&3); sleep 0.05; printf '\\r\\ngot %s\\r\\n' "
               "\"$x\" >&3; sleep 1",
               "sh"});
    EXPECT_EQ(kestrel_run.wait_exit(10), 0) << kestrel_run.output();
}

// What the door started and left running ends with the call.
TEST_F(KestrelRunEdgeTest, TheDoorsChildrenEndWithIt)
{
    DoorProcess kestrel_run =
        start({"--script", "/dev/null"}, {"/bin/sh", "-c", "sleep 60 & echo $! > child", "sh"});
    EXPECT_EQ(kestrel_run.wait_exit(10), 0) << kestrel_run.output();
    // A killed process takes a moment to die and be reaped by whoever
    // inherited it: gone or a zombie within a second.
    const std::string stat = "/proc/" + first_line(scratch.path() / "child") + "/stat";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::string state = "Z";
    while (fs::exists(stat)) {
        const std::string text = read_file(stat);
        state = text.substr(text.rfind(')') + 2, 1);
        if (state == "Z" || std::chrono::steady_clock::now() > give_up)
            break;
        usleep(10'000);
    }
    EXPECT_EQ(state, "Z");
}

// The boards' own stdio relays, as --quirks plays them: what the caller
// receives of the door's output, and what the door receives of his keys.
struct QuirksCase {
    std::string name;
    std::vector<std::string> quirks;
    std::string door;     // a shell script on the stdio line, made raw
    std::string keys;     // typed once the door has said "ok"
    std::string received; // the caller's bytes, or with keys what the door got
};

const QuirksCase QUIRKS_CASES[] = {
    {"PlainStdioPassesCrLf", {}, "printf 'a\\r\\nb\\r\\n'; sleep 0.3", "", "a\r\nb\r\n"},
    {"Wwiv5TurnsCrLfIntoCrCrLf",
     {"--quirks", "wwiv5"},
     "printf 'a\\r\\nb\\r\\n'; sleep 0.3",
     "",
     "a\r\r\nb\r\r\n"},
    {"EnigmaTurnsLfIntoCrLf",
     {"--quirks", "enigma"},
     "printf 'a\\nb\\r\\n'; sleep 0.3",
     "",
     "a\r\nb\r\r\n"},
    {"PlainStdioPassesATelnetCommand",
     {},
     "printf ok; head -c 2 > got.txt",
     "\\xff\\xf1xyz",
     "\xff\xf1"},
    {"Wwiv5EatsTheByteAfterATwoByteCommand",
     {"--quirks", "wwiv5"},
     "printf ok; head -c 2 > got.txt",
     "\\xff\\xf1xyz",
     "yz"},
};

class KestrelRunQuirksTest : public KestrelRunFixture,
                             public ::testing::WithParamInterface<QuirksCase> {};

TEST_P(KestrelRunQuirksTest, RelayAsTheBoardDoes)
{
    const QuirksCase& c = GetParam();
    write_file(scratch.path() / "script.txt",
               c.keys.empty() ? "" : "wait ok\ntype \"" + c.keys + "\"\n");
    std::vector<std::string> options = {"--line",     "stdio",   "--script",
                                        "script.txt", "--bytes", "call.bytes"};
    options.insert(options.end(), c.quirks.begin(), c.quirks.end());
    DoorProcess kestrel_run = start(options, {"/bin/sh", "-c", "stty raw -echo; " + c.door, "sh"});
    EXPECT_EQ(kestrel_run.wait_exit(10), 0) << kestrel_run.output();
    EXPECT_EQ(read_file(scratch.path() / (c.keys.empty() ? "call.bytes" : "got.txt")), c.received);
}

INSTANTIATE_TEST_SUITE_P(Relays, KestrelRunQuirksTest, ::testing::ValuesIn(QUIRKS_CASES),
                         CaseName{});

TEST_F(KestrelRunQuirksTest, AreTheStdioRelaysOnly)
{
    DoorProcess kestrel_run = start({"--quirks", "wwiv5", "--line", "socket"}, {"/bin/true"});
    EXPECT_EQ(kestrel_run.wait_exit(10), 2);
    EXPECT_NE(kestrel_run.output().find("--quirks are a board's stdio relay's"), std::string::npos)
        << kestrel_run.output();
}

} // namespace
} // namespace kestrel
