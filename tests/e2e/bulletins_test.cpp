// The bulletins example door through kestrel-run on every board and line it
// plays, for callers with and without ANSI and on UTF-8: the caller reads
// the screen file, leaves a bulletin from the lightbar menu in the message
// editor, posts it from a pop-up window, reads it back and leaves.
// KESTREL_BULLETINS_DOOR names a build against the installed library (make
// check sets it), KESTREL_RUN an installed kestrel-run.
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace kestrel {
namespace {

using kestrel::PrintTo;

namespace fs = std::filesystem;

const fs::path EXAMPLES = fs::path(KESTREL_SOURCE_DIR) / "examples";

struct BulletinsRun {
    std::string name;
    std::string board;
    std::string line;
    std::vector<std::string> caller; // --no-ansi, --charset utf-8
};

std::vector<BulletinsRun> every_board_and_line()
{
    std::vector<BulletinsRun> runs;
    for (const char* board : {"wwiv", "door.sys", "dorinfo", "door32"}) {
        for (const char* line : {"pty", "socket", "telnet", "stdio", "tcp"}) {
            std::string name = std::string(board) + "_" + line;
            for (char& c : name) {
                if (std::isalnum(static_cast<unsigned char>(c)) == 0)
                    c = '_';
            }
            runs.push_back({name, board, line, {}});
        }
    }
    runs.push_back({"wwiv_pty_no_ansi", "wwiv", "pty", {"--no-ansi"}});
    runs.push_back({"door32_telnet_utf8", "door32", "telnet", {"--charset", "utf-8"}});
    return runs;
}

bool with_ansi(const BulletinsRun& run)
{
    return run.caller.empty() || run.caller.front() != "--no-ansi";
}

// The menu's second item, by the cursor keys or by its number.
std::string script_for(const BulletinsRun& run)
{
    const std::string screen = with_ansi(run) ? "T H E   B U L L E T I N S" : "T H E";
    const std::string to_leave = with_ansi(run) ? "key down\nkey enter\n" : "type 2\n";
    const std::string menu = with_ansi(run) ? "Quit" : "ESC leaves";
    return "wait \"" + screen + "\"\n" + "key enter\n" + "wait \"" + menu + "\"\n" + to_leave +
           "wait \"posts it\"\n"
           "type First line\\r\n" +
           (with_ansi(run) ? "type Second line\\x1a\n" : "type Second line\\r/S\\r\n") +
           "wait \"Post it?\"\n"
           "wait \"(Y/n)?\"\n"
           "key enter\n"
           "wait \"Your message is posted.\"\n" +
           // The window is gone, and what it covered is back.
           (with_ansi(run) ? "expect-not any \"Post it?\"\nexpect 4 \"Second line\"\n" : "") +
           "key enter\n"
           "wait \"" +
           menu +
           "\"\n"
           "type r\n"
           "wait \"Mara Quill on\"\n"
           "screen read.txt\n"
           "key enter\n"
           "wait \"" +
           menu +
           "\"\n"
           "key esc\n";
}

class BulletinsTest : public ::testing::TestWithParam<BulletinsRun> {
protected:
    ScratchDir scratch;
};

TEST_P(BulletinsTest, ACallerLeavesABulletinAndReadsItBack)
{
    const BulletinsRun& run = GetParam();
    for (const char* file : {"bulletins.ans", "bulletins.asc"})
        fs::copy_file(EXAMPLES / file, scratch.path() / file);
    write_file(scratch.path() / "script.txt", script_for(run));
    DoorRunOptions options;
    options.binary = example_door_binary("KESTREL_RUN", KESTREL_RUN_BINARY);
    options.node_directory = scratch.path();
    options.arguments = {"--node",    (scratch.path() / "node").string(),
                         "--board",   run.board,
                         "--line",    run.line,
                         "--user",    "Mara Quill",
                         "--script",  "script.txt",
                         "--timeout", "40"};
    options.arguments.insert(options.arguments.end(), run.caller.begin(), run.caller.end());
    options.arguments.insert(options.arguments.end(),
                             {"--", example_door_binary("KESTREL_BULLETINS_DOOR", BULLETINS_BINARY),
                              "{drop}", scratch.path().string()});
    options.line_variable.clear();
    options.console = false;
    options.console_variable = false;
    DoorProcess door(options);
    ASSERT_EQ(door.wait_exit(50), 0) << door.output();

    const std::string read = read_file(scratch.path() / "read.txt");
    EXPECT_NE(read.find("Mara Quill on "), std::string::npos) << read;
    EXPECT_NE(read.find("  First line"), std::string::npos) << read;
    // The author as the drop file names the caller (kestrel-run's
    // DORINFO1.DEF gives the whole name as first and last name).
    const std::string messages = read_file(scratch.path() / "bulletins.txt");
    EXPECT_TRUE(std::regex_match(
        messages, std::regex("[^\t]*Mara Quill\t\\d\\d-\\d\\d-\\d{4}\tFirst line\tSecond "
                             "line\r\n")))
        << messages;
    const std::string log = read_file(scratch.path() / "DOOR.LOG");
    for (const char* line : {"Mara Quill came in\r\n", "Mara Quill left a message of 2 lines\r\n",
                             "Mara Quill left\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(scratch.path() / "DEBUG.MUL"));
}

INSTANTIATE_TEST_SUITE_P(Boards, BulletinsTest, ::testing::ValuesIn(every_board_and_line()),
                         CaseName{});

} // namespace
} // namespace kestrel
