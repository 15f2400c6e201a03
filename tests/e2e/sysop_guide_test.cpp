// The sysop guide's recipes, each as docs/sysop-guide.md writes it (the test
// finds it there) and run as its board runs it, on the drop files that board
// really writes (tests/fixtures/dropfiles): WWIV 5's chains through bash -c
// from the board's root, ENiGMA's door entries as cmd, args and cwd with env
// the whole environment, Synchronet's command lines word by word. The
// guide's absolute paths (/opt/...) are taken below a scratch root.
#include "run/pty_pair.h"
#include "support/door_process.h"
#include "support/door_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

using namespace kestrel;

namespace {

namespace fs = std::filesystem;

// FIXTURES is built from SOURCE, so SOURCE must stay first: objects in one source file are
// initialised in the order they are defined.
const fs::path SOURCE = KESTREL_SOURCE_DIR;
const fs::path FIXTURES = SOURCE / "tests" / "fixtures" / "dropfiles";
// The chain editor's command field.
constexpr std::size_t CHAIN_FIELD = 78;

// The guide is read on the first call and kept for the rest of the run.
const std::string& guide()
{
    static const std::string text = read_file(SOURCE / "docs" / "sysop-guide.md");
    return text;
}

// Matches the recipe as an exact substring, blanks and line breaks included, so a change to the
// guide's wording must be made here too. A miss is not fatal: the recipe still runs.
void expect_in_guide(const std::string& recipe)
{
    EXPECT_NE(guide().find(recipe), std::string::npos) << "not in the guide as written: " << recipe;
}

// The search goes on behind the inserted text, because the replacement may contain what is
// searched for. Putting "/tmp/x/opt/" for "/opt/" in "cd /opt/wwiv" matches at 3 and resumes at
// 14; resuming at 3 would never end. The searched text must not be empty.
void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A last line without LF counts, and a final LF adds no empty line: "a\nb\n" and "a\nb" both give
// two. Empty lines in between are kept. min() turns npos into the end of the text.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Splits at blanks only, with no quoting or escapes, as no shell takes part. Blanks in a row give
// no empty words: in "a  b" the second blank yields end == start and is skipped.
std::vector<std::string> words(const std::string& command_line)
{
    std::vector<std::string> split;
    for (std::size_t start = 0; start < command_line.size();) {
        const std::size_t end = std::min(command_line.find(' ', start), command_line.size());
        if (end > start)
            split.push_back(command_line.substr(start, end - start));
        start = end + 1;
    }
    return split;
}

// Builds one 100-byte record: the name from byte 1, the node number in bytes 86 and 87, low byte
// first, and NULs elsewhere. Node 1234 is 0x04D2 and is stored as D2 04. The name may have at most
// 85 characters, or it would run into the number, and the node must fit 16 bits.
std::string network_record(const std::string& name, unsigned node)
{
    std::string record(100, '\0');
    record.replace(1, name.size(), name);
    record[86] = static_cast<char>(node & 0xFF);
    record[87] = static_cast<char>(node >> 8);
    return record;
}

// Selects the dialogue that play() holds with the door.
enum class Door { statistics, hello };

class SysopGuideTest : public ::testing::Test {
protected:
    // The link gives the binary under test the name that the recipes call, and path_variable()
    // puts its folder first.
    void SetUp() override
    {
        fs::create_directories(bin());
        fs::create_symlink(KESTREL_BINARY, bin() / "kestrel");
        install_the_example_doors();
    }

    // The guide's path below the scratch root.
    std::string rooted(std::string text) const
    {
        // Must be applied once only: the result still contains "/opt/", so a second pass would put
        // the root in front again.
        replace_all(text, "/opt/", (scratch.path() / "opt").string() + "/");
        replace_all(text, "/sbbs/", (scratch.path() / "sbbs").string() + "/");
        return text;
    }
    fs::path rooted_path(const std::string& path) const { return rooted(path); }
    fs::path bin() const { return scratch.path() / "bin"; }
    std::string path_variable() const { return bin().string() + ":/usr/bin:/bin"; }

    // Shell lines of the guide run as written: sudo left out, the paths
    // below the root, $doc the source tree (its examples/ is the installed
    // examples' folder), build/examples/ where the doors were built.
    void run_shell(std::string lines) const
    {
        // The check comes before the replacements, while the lines still read as the guide has
        // them. It goes line by line, so the lines need not stand together there.
        for (const std::string& line : lines_of(lines))
            expect_in_guide(line);
        replace_all(lines, "sudo ", "");
        replace_all(lines, "build/examples/hello_door", hello_door().string());
        replace_all(lines, "build/examples/oneliners",
                    example_door_binary("KESTREL_ONELINERS_DOOR", ONELINERS_BINARY).string());
        // Only the recipe is rooted, not the source path, which could itself lie below /opt/. set
        // -e makes the first failing command end the script, so its failure reaches the exit
        // status.
        const std::string script = "cd '" + SOURCE.string() + "' && doc='" + SOURCE.string() +
                                   "' && set -e\n" + rooted(lines);
        // system() already runs a shell, which takes the outer quotes off and hands the script
        // whole to the inner one. Without quoted() the script's own single quotes would end that
        // argument early.
        const int status = std::system(("/bin/sh -c '" + quoted(script) + "'").c_str());
        // A failed assertion leaves this function only; the calling set-up or test carries on.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << lines;
    }

    // Makes text fit between single quotes, which the caller adds. Nothing can be escaped inside
    // them, so a quote closes the string, adds an escaped quote and opens it again: it's becomes
    // it'\''s.
    static std::string quoted(const std::string& text)
    {
        std::string out;
        for (const char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out;
    }

    static fs::path hello_door()
    {
        return example_door_binary("KESTREL_HELLO_DOOR", HELLO_DOOR_BINARY);
    }

    // Needs the doors already built. The first command's -D creates the hello folder that the
    // second one and the cp copy into.
    void install_the_example_doors() const
    {
        run_shell("sudo install -D -m 755 build/examples/hello_door /opt/doors/hello/hello_door\n"
                  "sudo install -m 644 examples/welcome.ans /opt/doors/hello/\n"
                  "sudo install -D -m 755 build/examples/oneliners "
                  "/opt/doors/oneliners/oneliners\n");
        run_shell("cp \"$doc/examples/node-console\" /opt/doors/hello/\n");
    }

    // Node 1's sysop console as the guide's tmux window names it, in a
    // folder of the test's own (NODE_TTY_DIR), or none.
    void name_node_console(const PtyPair& console, bool named) const
    {
        // Removed first because the tests call this in a loop on one scratch folder: a run without
        // a console would otherwise find the file of an earlier one.
        fs::remove(scratch.path() / "node1.tty");
        if (named)
            write_file(scratch.path() / "node1.tty", console.slave_name() + "\n");
    }

    // The door's part of the call: the statistics page and its key, or
    // hello_door's question answered and its key.
    static void play(DoorProcess& door, Door which)
    {
        // Input is sent only after its prompt has arrived, and the exit status is checked for both
        // doors.
        if (which == Door::statistics) {
            ASSERT_TRUE(door.wait_for_caller("SLAP THAT KEY")) << door.caller_received();
            door.send_caller("x");
        } else {
            ASSERT_TRUE(door.wait_for_caller("What should we call you?")) << door.caller_received();
            door.send_caller("nighthawk\r");
            // The name was typed in lower case, so the capital N cannot come from the echo of the
            // typing; it shows that the door has taken the answer.
            ASSERT_TRUE(door.wait_for_caller("Nighthawk!")) << door.caller_received();
            door.send_caller("x");
        }
        EXPECT_EQ(door.wait_exit(), 0) << door.output();
    }

    ScratchDir scratch;
};

// WWIV 5's own chain.txt (node 1, NIGHT OWL, user 2) and door32.sys in the
// node's temp directory, the board's paths below the root.
class Wwiv5GuideTest : public SysopGuideTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as the chains need the example doors and the kestrel link
        // it installs.
        SysopGuideTest::SetUp();
        fs::create_directories(temp());
        fs::create_directories(rooted_path("/opt/wwiv/data"));
        fs::create_directories(rooted_path("/opt/wwiv/doors/kestrel"));
        write_file(rooted_path("/opt/wwiv/data/networks.dat"), network_record("WWIVnet", 1234));
        write_file(rooted_path("/opt/wwiv/doors/kestrel/quotes.txt"), "Hang up gently.\r\n");
        // The board's own file names paths below /opt/wwiv; rooting the text makes them point at
        // the folders created above.
        write_file(temp() / "chain.txt", rooted(read_file(FIXTURES / "wwiv5" / "chain.txt")));
        run_shell("cp \"$doc/examples/kestrel-utf8\" /opt/wwiv/doors/kestrel/\n");
        run_shell("cp \"$doc/examples/node-console\" /opt/wwiv/doors/kestrel/\n");
    }

    fs::path temp() const { return rooted_path("/opt/wwiv/e/1/temp"); }

    // As wwivd runs a chain: bash -c from the board's root, WWIV_INSTANCE
    // set, the codes filled in.
    DoorRunOptions chain_run(const std::string& chain, CallerLine line) const
    {
        // Rooting has to come before the codes are filled in. The path put in for %C already lies
        // below the scratch root and contains "/opt/", so rooting it afterwards would prefix it
        // twice.
        std::string command = rooted(chain);
        replace_all(command, "%C", (temp() / "chain.txt").string());
        replace_all(command, "%H", std::to_string(CALLER_SOCKET_FD));
        // The port is not known here, so the code becomes the same placeholder that ENiGMA's
        // socket entry passes on.
        replace_all(command, "%Z", "{srvPort}");
        DoorRunOptions run;
        run.binary = "/bin/bash";
        run.arguments = {"-c", command};
        run.node_directory = rooted_path("/opt/wwiv");
        // Cleared so that the recipe itself, by KESTREL_LINE, --line or its script, has to say
        // where the caller is.
        run.line_variable.clear();
        run.caller_line = line;
        // The run brings no console of its own; the one that counts is the test's PtyPair, which
        // node-console can find through NODE_TTY_DIR.
        run.console = false;
        run.console_variable = false;
        run.environment = {{"PATH", path_variable()},
                           {"WWIV_INSTANCE", "1"},
                           {"NODE_TTY_DIR", scratch.path().string()}};
        return run;
    }
};

TEST_F(Wwiv5GuideTest, EveryChainRunsAsWrittenOnTheBoardsOwnChainTxt)
{
    // Makes the hello-utf8 script that one of the chains below calls. The backslash at the end of
    // the first line joins it to the second for the shell, but both are looked up in the guide
    // separately.
    run_shell("sed 's|exec kestrel|exec ./hello_door|' \"$doc/examples/kestrel-utf8\" \\\n"
              "    > /opt/doors/hello/hello-utf8\n"
              "chmod 755 /opt/doors/hello/hello-utf8\n");
    // line tells the test how to connect the caller and has to agree with the command. utf8 and
    // console are what the run must show, and console also decides whether a tty file is written.
    struct Chain {
        std::string command;
        CallerLine line;
        Door door;
        bool utf8;
        bool console;
    };
    const Chain chains[] = {
        {"cd /opt/wwiv/doors/kestrel && KESTREL_LINE=stdio exec kestrel %C", CallerLine::stdio,
         Door::statistics, false, false},
        {"cd /opt/wwiv/doors/kestrel && KESTREL_LINE=telnet:%H exec kestrel %C",
         CallerLine::telnet_socket, Door::statistics, false, false},
        {"cd /opt/wwiv/doors/kestrel && KESTREL_LINE=fd:%H exec kestrel %C", CallerLine::socket,
         Door::statistics, false, false},
        {"cd /opt/wwiv/doors/kestrel && exec kestrel --line=tcp:127.0.0.1:%Z %C", CallerLine::tcp,
         Door::statistics, false, false},
        {"cd /opt/wwiv/doors/kestrel && exec ./node-console kestrel --line=telnet:%H %C",
         CallerLine::telnet_socket, Door::statistics, false, true},
        {"cd /opt/wwiv/doors/kestrel && exec ./kestrel-utf8 %C", CallerLine::stdio,
         Door::statistics, true, false},
        {"cd /opt/wwiv/doors/kestrel && exec ./kestrel-utf8 --line=telnet:%H %C",
         CallerLine::telnet_socket, Door::statistics, true, false},
        {"cd /opt/doors/hello && KESTREL_LINE=stdio exec ./hello_door %C", CallerLine::stdio,
         Door::hello, false, false},
        {"cd /opt/doors/hello && KESTREL_LINE=telnet:%H exec ./hello_door %C",
         CallerLine::telnet_socket, Door::hello, false, false},
        {"cd /opt/doors/hello && exec ./hello-utf8 %C", CallerLine::stdio, Door::hello, true,
         false},
        {"cd /opt/doors/hello && exec ./node-console ./hello_door --line=telnet:%H %C",
         CallerLine::telnet_socket, Door::hello, false, true},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.command);
        expect_in_guide(c.command);
        // The length is taken with the codes still unfilled, as a sysop would type the command
        // into the field.
        EXPECT_LE(c.command.size(), CHAIN_FIELD);
        // A fresh terminal for each chain, so that a title left by an earlier run cannot be taken
        // for this one's.
        PtyPair console;
        name_node_console(console, c.console);
        DoorProcess door(chain_run(c.command, c.line));
        play(door, c.door);
        // Box lines (or hello_door's screen) as UTF-8 only for UTF-8 chains.
        EXPECT_EQ(door.caller_received().find("\u2500") != std::string::npos, c.utf8);
        const Snapshot snapshot = read_snapshot(door.snapshot_path());
        if (c.door == Door::statistics) {
            // Name and user number come from the board's chain.txt, so this shows that the file
            // named by %C was really read.
            EXPECT_NE(snapshot.row_text(6).find("NIGHT OWL #2"), std::string::npos)
                << snapshot.row_text(6);
            // The blank after the 1 keeps a node such as 10 from matching.
            EXPECT_NE(snapshot.row_text(4).find("Your on Node #1 "), std::string::npos);
        }
        const std::string title = c.door == Door::statistics ? "Node (001)" : "HELLO DOOR";
        // Also checked both ways: a chain without node-console must leave the sysop's terminal
        // without the title.
        EXPECT_EQ(console.receive(50).find(title) != std::string::npos, c.console);
        // Both door folders are checked, since the chains change into one or the other before they
        // start the door.
        EXPECT_FALSE(fs::exists(rooted_path("/opt/wwiv/doors/kestrel/DEBUG.MUL")));
        EXPECT_FALSE(fs::exists(rooted_path("/opt/doors/hello/DEBUG.MUL")));
    }
}

// ENiGMA's own drop files in its drop folder; the entries' cmd, args and cwd
// as the guide writes them, env the door's whole environment.
class EnigmaGuideTest : public SysopGuideTest {
protected:
    void SetUp() override
    {
        SysopGuideTest::SetUp();
        fs::create_directories(drop());
        // The names keep the board's own mix of cases, as the entries refer to them exactly so.
        for (const char* name : {"door32.sys", "DOOR.SYS"})
            fs::copy_file(FIXTURES / "enigma" / name, drop() / name);
    }

    fs::path drop() const { return scratch.path() / "enigma" / "drop" / "node1"; }

    // Checks an entry against the guide and then turns it into a run. Arguments are compared with
    // their placeholders in place and filled in afterwards.
    DoorRunOptions entry(const std::string& cmd, const std::vector<std::string>& args,
                         const std::string& drop_file, CallerLine line,
                         std::vector<std::pair<std::string, std::string>> env) const
    {
        expect_in_guide("cmd: " + cmd);
        std::string shown = "args: [ ";
        // Compares addresses, not values, to find the last argument, so an equal one earlier in
        // the list cannot close the bracket too soon. The list must not be empty, or the bracket
        // would stay open.
        for (const std::string& arg : args)
            shown += "\"" + arg + "\"" + (&arg == &args.back() ? " ]" : ", ");
        expect_in_guide(shown);
        DoorRunOptions run;
        run.binary = rooted(cmd);
        run.arguments.clear();
        // Taken by value, as the copy is edited. {srvPort} is left in place here, and a relative
        // ./hello_door works because the run starts in the door's folder.
        for (std::string arg : args) {
            replace_all(arg, "{dropFilePath}", (drop() / drop_file).string());
            replace_all(arg, "{node}", "1");
            run.arguments.push_back(arg);
        }
        run.node_directory = rooted_path("/opt/doors/hello");
        run.line_variable.clear();
        run.caller_line = line;
        run.console = false;
        run.console_variable = false;
        // Nothing is added to the entry's own variables, so an entry that lacks one the door needs
        // would fail here as it would on the board.
        run.environment = std::move(env);
        return run;
    }
};

TEST_F(EnigmaGuideTest, EveryEntryRunsAsWrittenOnTheBoardsOwnDropFiles)
{
    expect_in_guide("        cwd: /opt/doors/hello\n        io: stdio\n");
    const std::pair<std::string, std::string> path = {"PATH", "/usr/local/bin:/usr/bin:/bin"};
    expect_in_guide("env: { PATH: \"/usr/local/bin:/usr/bin:/bin\" }");
    expect_in_guide("env: { KESTREL_LINE: \"stdio\", PATH: \"/usr/local/bin:/usr/bin:/bin\" }");
    struct Entry {
        const char* name;
        DoorRunOptions run;
        bool console;
    };
    const std::string door = "/opt/doors/hello/hello_door";
    // The entries are built before the loop, so their guide checks run ahead of the first door.
    // The DOOR.SYS one names its line in the environment because, unlike door32.sys, that format
    // has no field for a socket handle.
    const Entry entries[] = {
        {"io: stdio", entry(door, {"{dropFilePath}"}, "door32.sys", CallerLine::stdio, {path}),
         false},
        {"io: socket",
         entry(door, {"{dropFilePath}", "--line=tcp:127.0.0.1:{srvPort}"}, "door32.sys",
               CallerLine::tcp, {path}),
         false},
        {"DOOR.SYS under io: stdio",
         entry(door, {"{dropFilePath}"}, "DOOR.SYS", CallerLine::stdio,
               {path, {"KESTREL_LINE", "stdio"}}),
         false},
        {"a console per node",
         entry("/opt/doors/hello/node-console", {"--node={node}", "./hello_door", "{dropFilePath}"},
               "door32.sys", CallerLine::stdio, {path, {"NODE_TTY_DIR", scratch.path().string()}}),
         true},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        PtyPair console;
        name_node_console(console, e.console);
        DoorProcess running(e.run);
        play(running, Door::hello);
        EXPECT_EQ(console.receive(50).find("HELLO DOOR") != std::string::npos, e.console);
        EXPECT_FALSE(fs::exists(rooted_path("/opt/doors/hello/DEBUG.MUL")));
    }
}

// Synchronet's own drop files, one node folder per set-up; the Command Line
// run word by word, no shell, Start-up Directory the door's.
TEST_F(SysopGuideTest, SynchronetsCommandLinesRunAsWrittenOnTheBoardsOwnDropFiles)
{
    // Inside this test the name hides the fixture's SetUp(). A command_line starting with "/" is a
    // whole command; otherwise it holds the arguments alone.
    struct SetUp {
        const char* fixture;
        std::string command_line;
        CallerLine line;
    };
    const SetUp set_ups[] = {
        {"door32-socket/door32.sys", "/opt/doors/hello/hello_door %f", CallerLine::socket},
        {"door32-stdio/door32.sys", "/opt/doors/hello/hello_door --line=stdio %f",
         CallerLine::stdio},
        {"door-stdio/door.sys", "--line=stdio %f", CallerLine::stdio},
        {"door-socket/door.sys", "--line=fd:%H %f", CallerLine::socket},
    };
    for (const SetUp& s : set_ups) {
        SCOPED_TRACE(s.fixture);
        expect_in_guide(s.command_line);
        const fs::path node = rooted_path("/sbbs/node1");
        // Emptied for each set-up, so that the door cannot pick up the drop file of the one
        // before.
        fs::remove_all(node);
        fs::create_directories(node);
        const fs::path drop_file = node / fs::path(s.fixture).filename();
        // A socket door32.sys opens with the type 2 and the handle 12. The handle starts at offset
        // 2 and is 2 characters long, so with descriptor 7 "2\n12\n" becomes "2\n7\n". A door.sys
        // lacks that start and stays as it is; its handle travels in %H.
        std::string text = read_file(FIXTURES / "synchronet" / s.fixture);
        // The socket's handle changes per call: the board writes the one it has.
        if (s.line == CallerLine::socket && text.starts_with("2\n12\n"))
            text.replace(2, 2, std::to_string(CALLER_SOCKET_FD));
        write_file(drop_file, text);
        // A DOOR.SYS line is the program's arguments.
        std::string command_line = rooted(s.command_line.starts_with("/")
                                              ? s.command_line
                                              : "/opt/doors/hello/hello_door " + s.command_line);
        // Filled in after rooting, for the same reason as in the WWIV chains: the drop file's path
        // is already a real one.
        replace_all(command_line, "%f", drop_file.string());
        replace_all(command_line, "%H", std::to_string(CALLER_SOCKET_FD));
        // Split last, so the paths put in must contain no blanks. The first word is the program
        // and the rest are its arguments.
        const std::vector<std::string> argv = words(command_line);
        DoorRunOptions run;
        run.binary = argv.front();
        run.arguments.assign(argv.begin() + 1, argv.end());
        run.node_directory = rooted_path("/opt/doors/hello");
        run.line_variable.clear();
        run.caller_line = s.line;
        run.console = false;
        run.console_variable = false;
        DoorProcess door(run);
        play(door, Door::hello);
        // The log is read only if the check fails, as a failed expectation alone evaluates what is
        // streamed into it.
        EXPECT_FALSE(fs::exists(rooted_path("/opt/doors/hello/DEBUG.MUL")))
            << read_file(rooted_path("/opt/doors/hello/DEBUG.MUL"));
    }
}

} // namespace
