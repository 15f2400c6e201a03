// kestrel-run as a door author uses it: the statistics door and hello_door
// run on every board and line it plays, scripted, each caller's last screen
// compared with the page the door must show. KESTREL_RUN names an installed
// kestrel-run (make check sets it), KESTREL_HELLO_DOOR an installed door.
#include "run/caller_terminal.h"
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/stats_page.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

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
            for (const char* line : {"pty", "socket", "telnet", "stdio"})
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

// Under DOOR.SYS and DORINFO1.DEF, without WWIV's CHAIN.TXT, the statistics
// door has no page: its error report, hint 2 the cause.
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
// names the caller (WWIV's and DOOR32.SYS's handle, the others' name).
std::string expected_wall(const RunCase& run)
{
    const std::string& author = run.board == "wwiv" || run.board == "door32" ? ALIAS : USER;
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
    if (run.board == "door32")
        return ""; // it waits for nothing, and the caller sees nothing
    return "wait \"Ending program\" 20\n";
}

class KestrelRunFixture : public ::testing::Test {
protected:
    // kestrel-run in the scratch directory, the node folder node/ in it kept.
    DoorProcess start(const std::vector<std::string>& options, const std::vector<std::string>& door)
    {
        DoorRunOptions run;
        run.binary = kestrel_run_binary();
        run.node_directory = scratch.path();
        run.arguments = {"--node", node().string(), "--keep"};
        run.arguments.insert(run.arguments.end(), options.begin(), options.end());
        run.arguments.push_back("--");
        run.arguments.insert(run.arguments.end(), door.begin(), door.end());
        run.line_variable.clear();
        run.console = false;
        run.console_variable = false;
        return DoorProcess(run);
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
    } else if (run.board == "door32") {
        // DOOR32.SYS is not among its drop files: it finds no CHAIN.TXT and
        // says so on the sysop's screen alone, before it opens the line.
        EXPECT_EQ(screen, screen_rows({}, 1, 1));
    } else {
        EXPECT_EQ(without_clock(screen), expected_error_report());
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, KestrelRunTest, ::testing::ValuesIn(every_board_and_line()),
                         CaseName{});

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

} // namespace
} // namespace kestrel
