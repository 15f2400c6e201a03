// kestrel-run as a door author's test runner: several callers meeting at
// hold points, the sysop's side of a door, and a folder of scripts run as a
// suite against the expected screens beside them.
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace kestrel {
namespace {

using kestrel::PrintTo;

namespace fs = std::filesystem;

const fs::path EXAMPLES = fs::path(KESTREL_SOURCE_DIR) / "examples";
// The door of the tests that need two callers. The name is an absolute path, so it holds although
// kestrel-run is started in the scratch directory.
const fs::path TWO_WRITE_WALL = fs::path(KESTREL_SOURCE_DIR) / "tests/doors/two_write_wall.sh";

// Runs kestrel-run in a scratch directory of the test's own. The tests pass relative names such as
// "nodes" or "sysop.screen" on the command line and look for the same files under scratch.path().
class KestrelRunScriptTest : public ::testing::Test {
protected:
    // The environment pairs are set for kestrel-run; the doors see them by inheritance, which is
    // how LOCKED gets to the wall script.
    DoorProcess run(const std::vector<std::string>& arguments,
                    std::vector<std::pair<std::string, std::string>> environment = {}) const
    {
        DoorRunOptions options;
        options.binary = example_door_binary("KESTREL_RUN", KESTREL_RUN_BINARY);
        options.node_directory = scratch.path();
        options.arguments = arguments;
        options.environment = std::move(environment);
        // The test hands over no line and no console of its own: kestrel-run is the one that makes
        // the door's line, from --line.
        options.line_variable.clear();
        options.console = false;
        options.console_variable = false;
        return DoorProcess(options);
    }

    // Made anew for each test and each case. It outlives the DoorProcess, a local of the test
    // body, so the directory is still there while the process runs.
    ScratchDir scratch;
};

// Caller 2 types his line while caller 1's door is between its two writes.
const std::string MEETING_SCRIPT = "@1 wait \"Your line:\"\n"
                                   "@1 type first line\\r\n"
                                   "@1 wait \"Saving...\"\n"
                                   "@1 release saving\n"
                                   "@2 hold saving\n"
                                   "@2 wait \"Your line:\"\n"
                                   "@2 type second line\\r\n"
                                   "@1 wait \"node1: first line\" 3\n"
                                   "@2 wait \"node2: second line\" 3\n";

// One run of MEETING_SCRIPT. The status also tells whether the line must come out split: anything
// but 0 means it must.
struct MeetingCase {
    std::string name;
    // The value of LOCKED in the door's environment.
    std::string locked;
    int status;
    // Texts that must each be somewhere in the output; with none, only the status and the screen
    // are checked.
    std::vector<std::string> said;
};

const MeetingCase MEETINGS[] = {
    {"WithoutALockTheLineIsSplit",
     "0",
     125,
     {"kestrel-run: step failed (script line 8): @1 wait \"node1: first line\" 3\n"
      "  the door ended before \"node1: first line\" was on the screen\n"
      "The caller's (caller 1) screen:\n"}},
    {"WithALockBothLinesAreWhole", "1", 0, {}},
};

class KestrelRunCallersTest : public KestrelRunScriptTest,
                              public ::testing::WithParamInterface<MeetingCase> {};

TEST_P(KestrelRunCallersTest, MeetAtAHoldPointInTheDoorsPause)
{
    const MeetingCase& c = GetParam();
    write_file(scratch.path() / "meeting.txt", MEETING_SCRIPT);
    // --keep leaves nodes/ behind after the run, so that both chain.txt files can be compared
    // below.
    DoorProcess kestrel_run =
        run({"--board", "wwiv", "--line", "stdio", "--node", "nodes", "--keep", "--script",
             "meeting.txt", "--", "/bin/sh", TWO_WRITE_WALL.string()},
            {{"LOCKED", c.locked}});
    EXPECT_EQ(kestrel_run.wait_exit(30), c.status) << kestrel_run.output();
    for (const std::string& said : c.said)
        EXPECT_NE(kestrel_run.output().find(said), std::string::npos)
            << "no \"" << said << "\" in:\n"
            << kestrel_run.output();
    // The screen shows the line split by the other node's, whichever wrote first.
    static const std::regex SPLIT_LINE("\\|node[12]: node[12]: ");
    // Checked both ways: "|node1: node2: " must be found in the run without a lock and must be
    // missing from the run with one. The bar is the one printed before a row's text.
    EXPECT_EQ(std::regex_search(kestrel_run.output(), SPLIT_LINE), c.status != 0)
        << kestrel_run.output();
    // Each caller on a node of his own, the door's folder shared.
    EXPECT_NE(read_file(scratch.path() / "nodes/node1/chain.txt"),
              read_file(scratch.path() / "nodes/node2/chain.txt"));
    // wall.txt lies in the scratch directory and not under nodes/, which shows that both doors
    // wrote to one folder.
    EXPECT_NE(read_file(scratch.path() / "wall.txt").find("node2: "), std::string::npos);
}

// The counterpart of --keep: without it, the folder kestrel-run made is removed, nodes/ itself as
// well as the callers' folders in it.
TEST_F(KestrelRunScriptTest, SeveralCallersNodeFoldersGoWithTheFolderMadeForThem)
{
    write_file(scratch.path() / "two.txt", "@2 wait \"Your line:\"\n@1 hangup\n@2 hangup\n");
    DoorProcess kestrel_run = run({"--line", "stdio", "--node", "nodes", "--script", "two.txt",
                                   "--", "/bin/sh", TWO_WRITE_WALL.string()});
    // 129 is 128 + 1, the shell's way of reporting an end by SIGHUP, signal 1.
    EXPECT_EQ(kestrel_run.wait_exit(20), 129) << kestrel_run.output();
    EXPECT_FALSE(fs::exists(scratch.path() / "nodes"));
}

// Without this the TEST_P above would have no cases to run.
INSTANTIATE_TEST_SUITE_P(Doors, KestrelRunCallersTest, ::testing::ValuesIn(MEETINGS), CaseName{});

TEST_F(KestrelRunScriptTest, AHoldNobodyWillReleaseIsReported)
{
    write_file(scratch.path() / "held.txt", "@1 hold never\n@2 wait \"Your line:\"\n");
    DoorProcess kestrel_run =
        run({"--line", "stdio", "--script", "held.txt", "--", "/bin/sh", TWO_WRITE_WALL.string()});
    EXPECT_EQ(kestrel_run.wait_exit(20), 125) << kestrel_run.output();
    EXPECT_NE(kestrel_run.output().find("(script line 1): @1 hold never\n"
                                        "  no caller is left to release \"never\"\n"),
              std::string::npos)
        << kestrel_run.output();
}

// The sysop gives the caller five minutes with Alt-U and sees it on his
// status line; a failed look at his screen shows that screen.
TEST_F(KestrelRunScriptTest, TheSysopsKeysAndScreen)
{
    fs::copy_file(EXAMPLES / "welcome.ans", scratch.path() / "welcome.ans");
    // The caller starts with 60 minutes and Alt-U makes it 65, or 64 once a minute has begun to
    // run, hence the pattern 6[45]. The last step is meant to fail, because row 24 is empty.
    write_file(scratch.path() / "sysop.txt", "wait \"What should we call you?\"\n"
                                             "expect-sysop 25 \"60 Min.\"\n"
                                             "expect-sysop 25 \"HELLO DOOR\"\n"
                                             "sysop-key alt-u\n"
                                             "expect-sysop 25 /6[45] Min\\./\n"
                                             "expect-sysop 24 \"Nothing\"\n");
    DoorProcess kestrel_run =
        run({"--board", "door32", "--line", "socket", "--script", "sysop.txt", "--sysop-screen",
             "sysop.screen", "--", example_door_binary("KESTREL_HELLO_DOOR", HELLO_DOOR_BINARY),
             "{drop}", "welcome.ans"});
    EXPECT_EQ(kestrel_run.wait_exit(20), 125) << kestrel_run.output();
    EXPECT_NE(kestrel_run.output().find("(script line 6): expect-sysop 24 \"Nothing\"\n"
                                        "  row 24 does not hold \"Nothing\": it reads \"\"\n"
                                        "The sysop's screen:\n"),
              std::string::npos)
        << kestrel_run.output();
    // The file asked for with --sysop-screen is written although the script failed.
    const std::string sysop_screen = read_file(scratch.path() / "sysop.screen");
    EXPECT_NE(sysop_screen.find("What should we call you?"), std::string::npos) << sysop_screen;
    EXPECT_NE(sysop_screen.find(" Min. "), std::string::npos) << sysop_screen;
}

// A suite: one line per script, the closing count, and --update only when
// asked, naming what it wrote.
TEST_F(KestrelRunScriptTest, ASuiteRunsEachScriptAgainstItsExpectedScreen)
{
    // The "#:" line carries a script's own options and door. It is left open at the end: the word
    // each script adds becomes the shell's $0, so "one" prints "Hello one" on descriptor 3, the
    // socket.
    const std::string door =
        "#: --line socket -- /bin/sh -c \"printf 'Hello %s\\\\r\\\\n' $0 >&3\" ";
    fs::create_directory(scratch.path() / "suite");
    write_file(scratch.path() / "suite/a.script", door + "one\nwait \"Hello one\"\n");
    // A full screen of 25 rows, the text and 24 empty ones, then the cursor, which the line's CR
    // LF left at row 2, column 1.
    write_file(scratch.path() / "suite/a.screen",
               "Hello one\n" + std::string(24, '\n') + "cursor 2 1\n");
    // b's own steps succeed and only the comparison with b.screen fails; c fails in its script,
    // before any screen matters.
    write_file(scratch.path() / "suite/b.script", door + "two\nwait \"Hello two\"\n");
    write_file(scratch.path() / "suite/b.screen", "Hello three\n");
    write_file(scratch.path() / "suite/c.script", door + "two\nwait \"Hello four\" 0.5\n");

    DoorProcess first = run({"--suite", "suite"});
    EXPECT_EQ(first.wait_exit(30), 1) << first.output();
    for (const char* said :
         {"PASS a\n", "FAIL b: the screen is not b.screen:\n",
          "    line 1: expected \"Hello three\"\n", "got \"Hello two\"\n",
          "FAIL c: kestrel-run ended with status 125\n",
          "the door ended before \"Hello four\" was on the screen", "1 passed, 2 failed\n"})
        EXPECT_NE(first.output().find(said), std::string::npos) << "no \"" << said << "\" in:\n"
                                                                << first.output();

    // No new screen could make c pass, since its wait fails, so it has to go before --update can
    // end with 0.
    fs::remove(scratch.path() / "suite/c.script");
    DoorProcess update = run({"--suite", "suite", "--update"});
    EXPECT_EQ(update.wait_exit(30), 0) << update.output();
    EXPECT_NE(update.output().find("updated b.screen\n"), std::string::npos) << update.output();
    // a.screen matched already, so it must not be reported as updated.
    EXPECT_EQ(update.output().find("updated a.screen"), std::string::npos) << update.output();
    // A plain run again, to show that the update reached the disk and that both scripts now pass
    // against it.
    DoorProcess again = run({"--suite", "suite"});
    EXPECT_EQ(again.wait_exit(30), 0) << again.output();
    EXPECT_NE(again.output().find("2 passed, 0 failed\n"), std::string::npos) << again.output();
}

} // namespace
} // namespace kestrel
