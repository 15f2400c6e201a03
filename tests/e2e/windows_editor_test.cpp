// Windows and the message editor on the built door through kestrel-run, as
// a caller with ANSI (code page 437 or UTF-8) or without sees them and as
// the sysop's screen shows them: what a window covered comes back on both
// screens, nested windows included; the editor's keys make the lines it
// gives back; a hang-up in the middle of either wait ends the door.
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrel {
namespace {

using kestrel::PrintTo;

namespace fs = std::filesystem;

// The caller's screen as --screen writes it, a row at a time (row 1 first),
// the cursor's line last.
std::vector<std::string> screen_lines(const fs::path& file)
{
    std::vector<std::string> lines;
    const std::string text = read_file(file);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string without_trailing_blanks(std::string row)
{
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

class WindowsEditorTest : public ::testing::Test {
protected:
    // The test door under kestrel-run in the scratch directory, its caller
    // scripted; the caller's last screen in screen.txt.
    int run(const std::string& what, const std::string& script,
            const std::vector<std::string>& caller = {})
    {
        write_file(scratch.path() / "script.txt", script);
        DoorRunOptions run;
        run.binary = KESTREL_RUN_BINARY;
        run.node_directory = scratch.path();
        run.arguments = {"--script", "script.txt", "--screen", "screen.txt", "--timeout", "30"};
        run.arguments.insert(run.arguments.end(), caller.begin(), caller.end());
        run.arguments.insert(run.arguments.end(),
                             {"--", WINDOW_EDITOR_DOOR_BINARY, "{drop}", what});
        run.line_variable.clear();
        run.console = false;
        run.console_variable = false;
        DoorProcess door(run);
        const int status = door.wait_exit(40);
        EXPECT_EQ(status, 0) << door.output();
        if (fs::exists(door.snapshot_path()))
            snapshot = read_snapshot(door.snapshot_path());
        return status;
    }

    std::vector<std::string> screen(const std::string& name) const
    {
        return screen_lines(scratch.path() / name);
    }

    // The sysop's rows 1-24 show what the caller's do.
    void expect_both_screens_alike(const std::string& name) const
    {
        const std::vector<std::string> caller = screen(name);
        for (int row = 1; row <= 24; ++row)
            EXPECT_EQ(without_trailing_blanks(snapshot.row_text(row)), caller[row - 1])
                << "row " << row;
    }

    std::string saved_message() const { return read_file(scratch.path() / "message.txt"); }

    ScratchDir scratch;
    Snapshot snapshot;
};

struct Charset {
    std::string name;
    std::string option; // kestrel-run's --charset
};

class WindowsEndToEnd : public WindowsEditorTest, public ::testing::WithParamInterface<Charset> {};

const std::string WINDOWS_SCRIPT = "wait \"Row 12 of the page\"\n"
                                   "screen page.txt\n"
                                   "type x\n"
                                   "wait \"The outer window\"\n"
                                   "screen outer.txt\n"
                                   "type x\n"
                                   "wait \"The inner window\"\n"
                                   "screen inner.txt\n"
                                   "type x\n"
                                   "sleep 1\n"
                                   "screen inner-closed.txt\n"
                                   "type x\n"
                                   "wait \"Windows closed\"\n"
                                   "type x\n";

TEST_P(WindowsEndToEnd, PutBackWhatTheyCoveredOnBothScreens)
{
    ASSERT_EQ(run("windows", WINDOWS_SCRIPT, {"--charset", GetParam().option}), 0);
    const std::vector<std::string> page = screen("page.txt");
    const std::vector<std::string> outer = screen("outer.txt");
    const std::vector<std::string> inner = screen("inner.txt");
    // The outer window over rows 3-12, the inner one over both, its line
    // cut at its frame.
    EXPECT_EQ(outer[2].substr(0, 9), page[2].substr(0, 9));
    EXPECT_NE(outer[2].find("\u2554"), std::string::npos) << outer[2];
    EXPECT_NE(outer[2].find(" Outer "), std::string::npos) << outer[2];
    EXPECT_NE(inner[5].find(" Inner "), std::string::npos) << inner[5];
    EXPECT_NE(inner[6].find("\u2551The inner window, its line cut at its frame,\u2551"),
              std::string::npos)
        << inner[6];
    // Closing the inner window brings back the outer, closing that the page.
    EXPECT_EQ(screen("inner-closed.txt"), outer);
    const std::vector<std::string> last = screen("screen.txt");
    for (std::size_t row = 0; row < 12; ++row)
        EXPECT_EQ(last[row], page[row]) << "row " << row + 1;
    EXPECT_EQ(last[12], "Windows closed");
    expect_both_screens_alike("screen.txt");
}

INSTANTIATE_TEST_SUITE_P(Charsets, WindowsEndToEnd,
                         ::testing::Values(Charset{"Cp437", "cp437"}, Charset{"Utf8", "utf-8"}),
                         CaseName{});

TEST_F(WindowsEditorTest, WindowsWithoutAnsiAreLines)
{
    ASSERT_EQ(run("windows",
                  "wait \"Row 12 of the page\"\ntype x\nwait \"The outer window\"\ntype x\n"
                  "wait \"The inner window\"\ntype x\ntype x\nwait \"Windows closed\"\ntype x\n",
                  {"--no-ansi"}),
              0);
    const std::string shown = read_file(scratch.path() / "screen.txt");
    EXPECT_NE(shown.find("Outer\nThe outer window\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Inner\nThe inner window, its line cut at its frame, no further\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("\u2554"), std::string::npos) << shown;
}

// The editor's keys, typed as a terminal sends them: a line ended, a word
// that wraps to a new line, a line that wraps in the middle, a join with
// DEL, a join Backspace refuses, typing over, then Ctrl-Z.
const std::string EDITOR_KEYS = "wait \"First line\"\n"
                                "type \" here\"\n"
                                "key enter\n"
                                "type \"The quick brown fox jumps over the lazy dog\"\n"
                                "key up\n"
                                "key home\n"
                                "type X\n"
                                "key end\n"
                                "key down\n"
                                "key del\n"
                                "key up\n"
                                "key home\n"
                                "key bs\n"
                                "type \\e[2~\n"
                                "type Y\n"
                                "type \\e[2~\n"
                                "wait \"lazy dog\"\n"
                                "sleep 1\n";

const std::vector<std::string> EDITED = {"First line here", "YThe quick brown fox jumps over the ",
                                         "lazy dog"};

class EditorEndToEnd : public WindowsEditorTest, public ::testing::WithParamInterface<Charset> {};

TEST_P(EditorEndToEnd, TheKeysMakeTheLinesOnBothScreens)
{
    ASSERT_EQ(run("editor", EDITOR_KEYS + "type \\x1a\n", {"--charset", GetParam().option}), 0);
    std::string lines;
    for (const std::string& line : EDITED)
        lines += line + "\r\n";
    EXPECT_EQ(saved_message(), lines);
    const std::vector<std::string> shown = screen("screen.txt");
    for (std::size_t i = 0; i < EDITED.size(); ++i)
        EXPECT_EQ(shown[2 + i], without_trailing_blanks(EDITED[i]));
    EXPECT_EQ(shown.back(), "cursor 4 2");
    expect_both_screens_alike("screen.txt");
}

INSTANTIATE_TEST_SUITE_P(Charsets, EditorEndToEnd,
                         ::testing::Values(Charset{"Cp437", "cp437"}, Charset{"Utf8", "utf-8"}),
                         CaseName{});

TEST_F(WindowsEditorTest, EscAbortsTheMessage)
{
    ASSERT_EQ(run("editor", "wait \"First line\"\ntype more\nkey esc\nsleep 1\n"), 0);
    EXPECT_EQ(saved_message(), "Aborted\r\n");
}

// A UTF-8 caller's letters come back as the code page 437 bytes they are.
TEST_F(WindowsEditorTest, AUtf8CallersLettersAreSavedInCodePage437)
{
    ASSERT_EQ(run("editor", "wait \"First line\"\ntype \" caf\u00e9\"\nsleep 1\ntype \\x1a\n",
                  {"--charset", "utf-8"}),
              0);
    EXPECT_EQ(saved_message(), "First line caf\x82\r\n");
    EXPECT_EQ(screen("screen.txt")[2], "First line caf\u00e9");
}

// Without ANSI the caller types line after line: a long one wraps its last
// word, Backspace works on the line, /S saves.
TEST_F(WindowsEditorTest, WithoutAnsiTheMessageIsTypedLineByLine)
{
    ASSERT_EQ(run("editor",
                  "wait \"/A aborts\"\n"
                  "type \"Second linx\\x08e\\r\"\n"
                  "type \"A line of words that runs on past the forty columns\\r\"\n"
                  "type \"/s\\r\"\n"
                  "sleep 1\n",
                  {"--no-ansi"}),
              0);
    EXPECT_EQ(saved_message(), "First line\r\nSecond line\r\nA line of words that runs on past "
                               "the \r\nforty columns\r\n");
}

struct HangUp {
    std::string name;
    std::string what;
    std::string script;
    std::vector<std::string> caller;
};

class HangUpTest : public WindowsEditorTest, public ::testing::WithParamInterface<HangUp> {};

// A hang-up in the middle of a wait ends the door as a lost carrier does.
TEST_P(HangUpTest, EndsTheDoorInTheMiddleOfTheWait)
{
    const HangUp& hang_up = GetParam();
    ASSERT_EQ(run(hang_up.what, hang_up.script + "hangup\n", hang_up.caller), 0);
    EXPECT_NE(snapshot.screen_text("\n").find("(**CARRIER DROPPED**)"), std::string::npos);
    EXPECT_FALSE(fs::exists(scratch.path() / "message.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, HangUpTest,
    ::testing::Values(
        HangUp{"InAWindow", "windows", "wait \"Row 12\"\ntype x\nwait \"The outer window\"\n", {}},
        HangUp{"InTheEditor", "editor", "wait \"First line\"\ntype abc\n", {}},
        HangUp{
            "InTheEditorWithoutAnsi", "editor", "wait \"/A aborts\"\ntype abc\n", {"--no-ansi"}}),
    CaseName{});

} // namespace
} // namespace kestrel
