// kestrel --help and --version as the first and only argument: answered on
// standard output before the door touches any file or terminal; every other
// command line stays the door's.
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

using namespace kestrel;

namespace {

namespace fs = std::filesystem;

// The variables the man page's ENVIRONMENT section lists: the word after each
// top-level .TP (entries inside .RS ... .RE are values, not variables).
std::vector<std::string> environment_variables_in_man_page()
{
    std::ifstream page(fs::path(KESTREL_SOURCE_DIR) / "docs" / "kestrel.1");
    std::vector<std::string> names;
    bool in_section = false;
    int depth = 0;
    std::string previous;
    for (std::string line; std::getline(page, line); previous = line) {
        if (line.rfind(".SH", 0) == 0)
            in_section = line == ".SH ENVIRONMENT";
        else if (line == ".RS")
            ++depth;
        else if (line == ".RE")
            --depth;
        else if (in_section && depth == 0 && previous == ".TP" && line.rfind(".B", 0) == 0)
            names.push_back(
                line.substr(line.find(' ') + 1, line.find(' ', 4) - line.find(' ') - 1));
    }
    return names;
}

std::string without_carriage_returns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

// The door in node, its output on a pipe, a sysop console named.
DoorRunOptions run_in(const ScratchDir& node, std::vector<std::string> arguments)
{
    DoorRunOptions options;
    options.binary = KESTREL_BINARY;
    options.node_directory = node.path();
    options.arguments = std::move(arguments);
    options.line_variable = "";
    return options;
}

struct InfoRun {
    std::string argument;
    std::string first_line;
    bool on_terminal; // standard input/output a terminal, else a pipe
};

// With a sysop console named, a screen dump asked for and (or not) a terminal
// on standard input/output, in an empty directory: the answer arrives and
// nothing else happens.
TEST(ProgramInfoTest, AnswersOnStandardOutputAndTouchesNothing)
{
    for (const InfoRun& run : {InfoRun{"--help", "Usage: kestrel [DROP-FILE]", false},
                               InfoRun{"--help", "Usage: kestrel [DROP-FILE]", true},
                               InfoRun{"--version", "kestrel 3.00", false},
                               InfoRun{"--version", "kestrel 3.00", true}}) {
        SCOPED_TRACE(run.argument + (run.on_terminal ? " on a terminal" : " on a pipe"));
        ScratchDir node;
        DoorRunOptions options = run_in(node, {run.argument});
        if (run.on_terminal) {
            options.line_variable = "KESTREL_LINE";
            options.caller_line = CallerLine::stdio;
        }
        DoorProcess door(options);
        ASSERT_EQ(door.wait_exit(), 0);
        const std::string answer =
            without_carriage_returns(run.on_terminal ? door.caller_received() : door.output());
        EXPECT_EQ(answer.substr(0, answer.find('\n')), run.first_line) << answer;
        EXPECT_TRUE(fs::is_empty(node.path()));
        EXPECT_EQ(door.console_received(), "");
        expect_untouched(*door.console_terminal());
        if (run.on_terminal)
            expect_untouched(*door.caller_terminal());
    }
}

TEST(ProgramInfoTest, VersionNamesTheDoorAndTheLibraryOfOneVersion)
{
    ScratchDir node;
    DoorProcess door(run_in(node, {"--version"}));
    ASSERT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.output(), "kestrel 3.00\nVELDCOM door library 3.00\n");
}

// The man pages read from the source tree (man -l docs/kestrel.1) name the
// version the door prints, not a placeholder the build fills in, and say
// what the "VELDCOM door library" of --version is.
TEST(ProgramInfoTest, TheManPagesInTheTreeNameTheVersionAndTheLibrary)
{
    ScratchDir node;
    DoorProcess door(run_in(node, {"--version"}));
    ASSERT_EQ(door.wait_exit(), 0);
    const std::string& version = door.output();
    const std::string door_version = version.substr(0, version.find('\n')); // "kestrel 3.00"
    const std::string number = door_version.substr(door_version.find(' ') + 1);
    const std::string library = version.substr(version.find('\n') + 1);
    for (const char* name : {"kestrel.1", "kestrel-run.1"}) {
        SCOPED_TRACE(name);
        const std::string page = read_file(fs::path(KESTREL_SOURCE_DIR) / "docs" / name);
        EXPECT_EQ(page.find('@'), std::string::npos);
        const std::string title_line = page.substr(0, page.find('\n'));
        EXPECT_NE(title_line.find("\"KESTREL " + number + "\""), std::string::npos) << title_line;
    }
    const std::string page = read_file(fs::path(KESTREL_SOURCE_DIR) / "docs" / "kestrel.1");
    EXPECT_NE(page.find("\"" + door_version + "\""), std::string::npos) << door_version;
    EXPECT_NE(page.find("\"" + library.substr(0, library.size() - 1) + "\""), std::string::npos)
        << library;
    EXPECT_NE(page.find("VELDCOM is the door library's own name"), std::string::npos);
}

TEST(ProgramInfoTest, HelpNamesTheDropFilesTheManPageAndEveryVariable)
{
    ScratchDir node;
    DoorProcess door(run_in(node, {"--help"}));
    ASSERT_EQ(door.wait_exit(), 0);
    const std::vector<std::string> variables = environment_variables_in_man_page();
    ASSERT_GE(variables.size(), 6u);
    std::vector<std::string> named = {"CHAIN.TXT",   "DOOR.SYS",   "DORINFO1.DEF",
                                      "man kestrel", "quotes.txt", "DEBUG.MUL"};
    named.insert(named.end(), variables.begin(), variables.end());
    for (const std::string& name : named)
        EXPECT_NE(door.output().find(name), std::string::npos) << name;
    // --line= wins over the variable, as the man page says.
    const std::string help = door.output();
    const std::size_t option = help.find("--line=");
    const std::string line_option = help.substr(option, help.find("Environment:") - option);
    EXPECT_NE(line_option.find("overrides KESTREL_LINE"), std::string::npos) << line_option;
}

// Not the first and only argument, or not the exact word: the door runs, finds
// no drop file in the empty directory and logs it.
TEST(ProgramInfoTest, EveryOtherCommandLineStaysTheDoors)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help", "CHAIN.TXT"},
          std::vector<std::string>{"CHAIN.TXT", "--version"}, std::vector<std::string>{"--HELP"},
          std::vector<std::string>{"--version "}, std::vector<std::string>{"-h"},
          std::vector<std::string>{"--helpx"}}) {
        SCOPED_TRACE(arguments[0]);
        ScratchDir node;
        DoorProcess door(run_in(node, arguments));
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(door.output().find("Usage:"), std::string::npos);
        EXPECT_NE(read_file(node.path() / "DEBUG.MUL").find("CHAIN.TXT not found Error!"),
                  std::string::npos);
    }
}

// An answer that cannot be written is a failure, not a silent success.
TEST(ProgramInfoTest, AnAnswerThatCannotBeWrittenFails)
{
    ScratchDir node;
    for (const std::string argument : {"--help", "--version"}) {
        const std::string command = "'" + std::string(KESTREL_BINARY) + "' " + argument +
                                    " >/dev/full 2>'" + (node.path() / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << argument;
        EXPECT_EQ(WEXITSTATUS(status), 1) << argument;
        EXPECT_EQ(read_file(node.path() / "stderr"),
                  "kestrel: write error: No space left on device\n")
            << argument;
    }
}

} // namespace
