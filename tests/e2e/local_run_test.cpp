// A local run (connection rate 0) that nobody can see, its standard output
// a file or a pipe (kestrel CHAIN.TXT > page.out, make demo | tee log), and
// no KESTREL_CONSOLE: it says so on standard error and stops at once, status
// 1, leaving nothing in the node. KESTREL_CONSOLE=none is the sysop's own
// choice and runs as ever.
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/loopback_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

using namespace kestrel;

namespace {

namespace fs = std::filesystem;

const fs::path SAMPLE_NODE = fs::path(KESTREL_SOURCE_DIR) / "examples" / "node";

struct UnseenRun {
    const char* name;
    fs::path binary;
    std::string program; // what its message begins with
};

class LocalRunTest : public ::testing::Test {
protected:
    void SetUp() override { fs::copy(SAMPLE_NODE, scratch.path(), fs::copy_options::recursive); }

    // Standard input /dev/null, standard output and error a pipe, no line.
    DoorRunOptions options(const fs::path& binary, bool console_none) const
    {
        DoorRunOptions run;
        run.binary = binary;
        run.node_directory = scratch.path();
        run.line_variable.clear();
        run.console = false;
        run.console_variable = console_none;
        return run;
    }

    ScratchDir scratch;
};

TEST_F(LocalRunTest, NobodyToSeeItStopsAtOnceNamingTheWayOut)
{
    const UnseenRun runs[] = {
        {"kestrel", KESTREL_BINARY, "kestrel: "},
        {"hello_door", example_door_binary("KESTREL_HELLO_DOOR", HELLO_DOOR_BINARY),
         "hello_door: "},
    };
    for (const UnseenRun& run : runs) {
        SCOPED_TRACE(run.name);
        const auto started = std::chrono::steady_clock::now();
        DoorProcess door(options(run.binary, false));
        EXPECT_EQ(door.wait_exit(5), 1);
        EXPECT_LT(seconds_since(started), 1.0);
        const std::string& said = door.output();
        EXPECT_EQ(said.rfind(run.program, 0), 0u) << said;
        EXPECT_NE(said.find("KESTREL_CONSOLE=/dev/tty"), std::string::npos) << said;
        EXPECT_NE(said.find("terminal"), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said; // one line
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(scratch.path() / "DEBUG.MUL"));
        EXPECT_FALSE(fs::exists(scratch.path() / "STATDAT.NET"));
        EXPECT_EQ(read_file(scratch.path() / "CHAIN.TXT"), read_file(SAMPLE_NODE / "CHAIN.TXT"));
    }
}

// The sample node's CHAIN.TXT with a caller at 38400 (lines 20 and 31).
std::string remote_chain_txt()
{
    std::string chain = read_file(SAMPLE_NODE / "CHAIN.TXT");
    std::size_t at = 0;
    for (int line = 1; line <= 31; ++line) {
        const std::size_t end = chain.find("\r\n", at);
        if (line == 20 || line == 31)
            chain.replace(at, end - at, "38400");
        at = chain.find("\r\n", at) + 2;
    }
    return chain;
}

// With no console, what the door tells the sysop before the line is open (a
// missing drop file, a line that does not open) goes to standard error too,
// so a run from a script or a board's log says why it ended; never where
// standard error is the caller's line, which a stdio caller would read.
TEST_F(LocalRunTest, WithNoConsoleTheSysopsMessagesAlsoGoToStandardError)
{
    int closed_port = 0;
    {
        const LoopbackListener gone("127.0.0.1");
        closed_port = gone.port();
    }
    const std::string refused = "tcp:127.0.0.1:" + std::to_string(closed_port);
    const fs::path hello_door = example_door_binary("KESTREL_HELLO_DOOR", HELLO_DOOR_BINARY);
    struct Case {
        const char* name;
        fs::path binary;
        const char* drop_file; // named on the command line; "" for CHAIN.TXT, there
        std::string line;      // KESTREL_LINE, "" for none
        CallerLine caller_line;
        std::string said; // on standard error, "" for nothing
    };
    const Case cases[] = {
        {"a missing drop file", KESTREL_BINARY, "CHAIN.TXT", "", CallerLine::named_device,
         "kestrel: CHAIN.TXT not found Error!\n"},
        {"a caller on a socket", hello_door, "DOOR.SYS", "fd:9", CallerLine::socket,
         "hello_door: DOOR.SYS not found Error!\n"},
        {"a line that does not open", KESTREL_BINARY, "", refused, CallerLine::named_device,
         "kestrel: Cannot connect to " + refused + ": Connection refused\n"},
        {"a caller on standard input/output", KESTREL_BINARY, "CHAIN.TXT", "stdio",
         CallerLine::stdio, ""},
        {"DOOR32.SYS, which may name standard input/output", hello_door, "DOOR32.SYS", "",
         CallerLine::stdio, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(scratch.path() / "CHAIN.TXT");
        if (*c.drop_file == '\0')
            write_file(scratch.path() / "CHAIN.TXT", remote_chain_txt());
        fs::remove(scratch.path() / "DEBUG.MUL");
        DoorRunOptions run = options(c.binary, false);
        run.arguments = {*c.drop_file != '\0' ? c.drop_file : "CHAIN.TXT"};
        run.caller_line = c.caller_line;
        run.socket_kind = StreamSockets::Kind::unix_pair;
        if (!c.line.empty())
            run.environment.emplace_back("KESTREL_LINE", c.line);
        DoorProcess door(run);
        EXPECT_EQ(door.wait_exit(5), 0) << door.output();
        EXPECT_EQ(door.output(), c.said);
        if (c.said.empty()) {
            EXPECT_EQ(door.caller_received().find("Error"), std::string::npos)
                << door.caller_received();
        }
        EXPECT_TRUE(fs::exists(scratch.path() / "DEBUG.MUL"));
    }
}

TEST_F(LocalRunTest, KestrelConsoleNoneRunsUnseenAsBefore)
{
    DoorProcess door(options(KESTREL_BINARY, true));
    EXPECT_EQ(door.wait_exit(1.5), -1) << door.output();
    // wait_exit killed it; a fresh run ends through its own ending.
    DoorProcess again(options(KESTREL_BINARY, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(again.pid(), SIGTERM);
    EXPECT_EQ(again.wait_exit(), 0) << again.output();
    EXPECT_EQ(again.output(), "");
    EXPECT_TRUE(fs::exists(scratch.path() / "STATDAT.NET"));
}

// The sysop's terminal after the door, whichever way it ended: what the shell
// prints next (40 short lines) starts on a fresh line below the page, in the
// terminal's own colours, and never shares a row with the door's screen.
TEST_F(LocalRunTest, TheShellsNextLinesNeverShareARowWithTheDoor)
{
    const std::pair<const char*, int> ways_out[] = {
        {"the sysop's key", 0}, {"SIGTERM", 0}, {"a plain stop", 1}};
    for (const auto& [way_out, status] : ways_out) {
        SCOPED_TRACE(way_out);
        DoorRunOptions run = options(KESTREL_BINARY, false);
        run.console = true;
        if (status == 1) // CHAIN.002 missing: the node selection stops plainly
            run.environment.emplace_back("WWIV_INSTANCE", "2");
        DoorProcess door(run);
        if (status == 0) {
            ASSERT_TRUE(door.wait_for_console("Node (001)")) << door.console_received();
            if (way_out == std::string("SIGTERM"))
                kill(door.pid(), SIGTERM);
            else
                door.send_console("x");
        }
        EXPECT_EQ(door.wait_exit(), status) << door.output();

        CallerTerminal sysop(CallerCharset::utf8);
        sysop.feed(door.console_received());
        EXPECT_EQ(sysop.cursor_column(), 1);
        for (int line = 1; line <= 40; ++line) {
            const std::string shell_line = "shell line " + std::to_string(line);
            sysop.feed(shell_line + "\r\n");
            for (int row = 1; row <= SCREEN_ROWS; ++row) {
                const std::string text = terminal_row_text(sysop, row);
                const bool shell_alone =
                    text.rfind("shell line ", 0) == 0 &&
                    text.find_first_not_of("0123456789", 11) == std::string::npos;
                EXPECT_TRUE(text.find("shell line") == std::string::npos || shell_alone)
                    << "row " << row << ": " << text;
            }
        }
        // The last shell line, as the shell drew it: its own colours.
        EXPECT_EQ(terminal_row_text(sysop, sysop.cursor_row() - 1), "shell line 40");
        EXPECT_EQ(sysop.cell(sysop.cursor_row() - 1, 1).attribute, DEFAULT_ATTRIBUTE);
    }
}

// make demo: the sample node in the sysop's terminal, as node 1.
TEST_F(LocalRunTest, TheDemoShowsNodeOne)
{
    DoorRunOptions run = options(fs::path(KESTREL_SOURCE_DIR) / "tools" / "demo.sh", false);
    run.arguments = {KESTREL_BINARY};
    run.caller_line = CallerLine::stdio;
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller("SLAP THAT KEY")) << door.caller_received();
    door.send_caller("x");
    EXPECT_EQ(door.wait_exit(), 0);
    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    EXPECT_NE(snapshot.row_text(4).find("Your on Node #1 "), std::string::npos)
        << snapshot.row_text(4);
    EXPECT_FALSE(fs::exists(scratch.path() / "STATDAT.NET")); // the demo's own copy
}

} // namespace
