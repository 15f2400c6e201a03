// The sysop console is never the caller's line: on a pseudo-terminal that is
// both the caller's line and the door's standard input/output (and its
// controlling terminal), whatever names it, the caller's ESC and letter stay
// the caller's keys and the caller never gets the sysop's mirror. In a local
// run the named line is never opened, so the page is the sysop's whatever
// line is named.
#include "support/board_node.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace kestrel;

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

const std::string WAITING = "Waiting: ";
// The status line, which only the sysop's mirror shows.
const std::string STATUS_LINE_TEXT = "Min.";

class ConsoleRuleEndToEnd : public ::testing::Test {
protected:
    void write_chain(bool local) const
    {
        std::vector<std::string> lines = sample_chain_lines();
        if (local)
            lines[19] = lines[30] = "0";
        write_file(scratch.path() / "CHAIN.TXT", crlf_lines(lines));
    }

    // The pseudo-terminal is the door's standard input/output; the line and
    // the console as the environment names them.
    DoorRunOptions on_own_terminal(Environment environment) const
    {
        DoorRunOptions run;
        run.binary = WAIT_DOOR_BINARY;
        run.node_directory = scratch.path();
        run.arguments = {"CHAIN.TXT", "idle"};
        run.caller_line = CallerLine::stdio;
        run.line_variable.clear();
        run.console = false;
        run.console_variable = false;
        run.environment = std::move(environment);
        return run;
    }

    ScratchDir scratch;
};

// A caller on the door's own terminal, named every way a board or a sysop
// names it: ESC h is his ESC (the wait's key), not the sysop's Alt-H.
TEST_F(ConsoleRuleEndToEnd, TheCallersOwnTerminalIsNoConsole)
{
    const Environment routes[] = {
        {{"KESTREL_LINE", "stdio"}},
        {{"KESTREL_LINE", "/dev/tty"}},
        {{"KESTREL_LINE", "/dev/stdin"}},
        {{"KESTREL_COM2", std::string(CALLER_TERMINAL_NAME)}},
        {{"KESTREL_LINE", "stdio"}, {"KESTREL_CONSOLE", "/dev/tty"}},
        {{"KESTREL_COM2", std::string(CALLER_TERMINAL_NAME)}, {"KESTREL_CONSOLE", "/dev/stdout"}},
    };
    write_chain(false);
    for (const Environment& route : routes) {
        std::string name;
        for (const auto& [variable, value] : route)
            name += variable + "=" + value + " ";
        SCOPED_TRACE(name);
        std::filesystem::remove(scratch.path() / "DEBUG.MUL");
        DoorProcess door(on_own_terminal(route));
        ASSERT_TRUE(door.wait_for_caller(WAITING)) << door.caller_received();
        door.send_caller("\x1bh");
        ASSERT_TRUE(door.wait_for_caller("Wait over: ^27")) << door.caller_received();
        EXPECT_EQ(door.wait_exit(), 0) << door.output();
        EXPECT_EQ(door.caller_received().find("CARRIER"), std::string::npos);
        EXPECT_EQ(door.caller_received().find(STATUS_LINE_TEXT), std::string::npos);
        const std::filesystem::path log = scratch.path() / "DEBUG.MUL";
        if (route.size() == 1) {
            EXPECT_FALSE(std::filesystem::exists(log)) << read_file(log);
            continue;
        }
        // The console named the caller's terminal: refused, and the log says so.
        ASSERT_TRUE(std::filesystem::exists(log));
        EXPECT_NE(read_file(log).find(route[1].second + " is the caller's line"), std::string::npos)
            << read_file(log);
    }
}

// WWIV's socket chain at a local logon names telnet:0; by hand a sysop may
// name anything. A local run opens no line: the page is on his terminal and
// his key ends it.
TEST_F(ConsoleRuleEndToEnd, ALocalRunIsTheSysopsWhateverLineIsNamed)
{
    write_chain(true);
    for (const char* line :
         {"telnet:0", "fd:0", "fd:1", "stdio", "tcp:127.0.0.1:9", "/dev/ttyS0"}) {
        SCOPED_TRACE(line);
        DoorProcess door(on_own_terminal({{"KESTREL_LINE", line}}));
        // The mirror paints the cells that changed: the blank stays blank.
        ASSERT_TRUE(door.wait_for_caller("Waiting:")) << door.caller_received();
        door.send_caller("x");
        EXPECT_EQ(door.wait_exit(), 0) << door.output();
        EXPECT_NE(read_snapshot(door.snapshot_path()).screen_text("\n").find("Wait over: x"),
                  std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(scratch.path() / "DEBUG.MUL"));
    }
}

} // namespace
