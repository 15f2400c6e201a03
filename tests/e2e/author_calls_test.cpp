// What door authors call first, on the built door through kestrel-run:
// formatted colour text, colours, the key waits, screen files, menus and the
// door's log, each for a caller with ANSI, one without and one on a UTF-8
// terminal, and each wait cut by a hang-up in its middle.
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

fs::path kestrel_run_binary()
{
    return example_door_binary("KESTREL_RUN", KESTREL_RUN_BINARY);
}

// A std::string, not a literal, so that + joins it to literals. SCREEN_FILES is built from it, and
// globals of one file are set up in the order they stand in, so it has to stay above them.
const std::string ESC = "\x1b";

// The screen files the door may show: name, bytes.
using Files = std::vector<std::pair<std::string, std::string>>;

std::string numbered_lines(int count)
{
    std::string text;
    for (int n = 1; n <= count; ++n)
        text += "Line " + std::to_string(n) + "\r\n";
    return text;
}

// The two texts differ so that the screen tells which file was chosen. The bytes after \x1a must
// never reach the screen, which is why cases look for "SAUCE" there. The escape \x1a ends at the S
// because S is no hex digit; a digit or a letter from A to F in its place would be taken into the
// number.
const Files SCREEN_FILES = {{"screen.ans", ESC + "[1;33mANSI screen" + ESC + "[0m\r\n\x1aSAUCE00"},
                            {"screen.asc", "Plain screen\r\n"}};
const Files LONG_FILE = {{"long.asc", numbered_lines(60)}};
// Only the plain variant exists, so a caller with ANSI gets this one too, as in
// HotkeyMenuFromAFile.
const Files MENU_FILE = {{"menu.asc", "(R)ead (W)rite (G)oodbye\r\n"}};

// The cases fill this by position, so the order of the fields is part of every case. The last four
// lists have the same type: text put into the wrong one still compiles and turns a check into its
// opposite or moves it from the screen to the bytes.
struct CallCase {
    std::string name;
    std::string what;                 // the author door's second argument
    std::vector<std::string> options; // kestrel-run's, besides the script and records
    Files files;
    // Commands for kestrel-run, one to a line, written to script.txt. A doubled backslash in a
    // case leaves the escape for the script: "first\\rxyz" reaches it as a backslash and an r, the
    // Enter within the typed keys.
    std::string script;
    // Each on the caller's last screen, and each absent from it.
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
    // Each in the bytes the caller received, and each absent from them.
    std::vector<std::string> sent;
    // With ESC alone in this list a case shows that no escape sequence was sent at all, which the
    // finished screen could not tell.
    std::vector<std::string> not_sent;
};

const std::vector<std::string> NO_ANSI = {"--no-ansi"};
const std::vector<std::string> UTF8 = {"--charset", "utf-8"};

// The k is typed only after the door has asked the terminal and printed what it found. "Result:
// [k]" then also shows that no byte of the terminal's answers was left over to be taken for the
// first key.
const std::string TERMINAL_SCRIPT = "wait \"then a key\"\ntype k\nwait Done.\n";

// Each case runs the author door once and is independent of the others. An empty options list
// means a caller with ANSI who is not on UTF-8; NO_ANSI and UTF8 give the other two callers.
std::vector<CallCase> call_cases()
{
    // From the door's format: {:<6} pads the three characters of a`b with three blanks up to the
    // bar, {:>9L} needs no padding because 1,234,567 is nine characters long, and the doubled
    // backquotes leave single ones around 42.
    const std::string printf_row = "Hi a`b   | 1,234,567 `42`";
    // How some results come about: the cursor key arrives as a zero byte and H, shown as ^0H. For
    // "xC" the x is no choice, and C gives c as "aBc" spells it. The lightbar starts on item 1 of
    // 0 to 3, so down gives 2, and home then up wraps from 0 to 3; a typed 3 in the numbered list
    // is item 2. Its box is as wide as "Write a message", 15 characters, so "Read messages" gets
    // two blanks more. The bytes ff fd 1f are telnet's request for the window size.
    return {
        // 1. Formatted text: the markup's colours, padding and grouping, a
        // backquote of an argument shown as it is, a doubled one as one.
        {"PrintfWithAnsi",
         "printf",
         {},
         {},
         "wait Done.\n",
         {printf_row},
         {},
         {ESC + "[0;1;31;44mHi a`b   |" + ESC + "[0m 1,234,567 `42`"},
         {}},
        {"PrintfWithoutAnsi", "printf", NO_ANSI, {}, "wait Done.\n", {printf_row}, {}, {}, {ESC}},
        {"PrintfOnUtf8",
         "printf",
         UTF8,
         {},
         "wait Done.\n",
         {printf_row},
         {},
         {ESC + "[0;1;31;44mHi"},
         {}},
        // 2. Any colour: the PC's colours, blinking and backgrounds.
        {"ColoursWithAnsi",
         "colour",
         {},
         {},
         "wait Done.\n",
         {"cyan blinking yellow on red dark grey"},
         {},
         {ESC + "[0;36;40mcyan " + ESC + "[0;1;5;33;41mblinking", ESC + "[0;1;30;40m dark grey",
          "grey" + ESC + "[0m"},
         {}},
        {"ColoursWithoutAnsi",
         "colour",
         NO_ANSI,
         {},
         "wait Done.\n",
         {"cyan blinking yellow on red dark grey"},
         {},
         {},
         {ESC}},
        // 3. The key waits.
        {"WaitKeyTakesAKey",
         "key",
         {},
         {},
         "wait \"Press a key:\"\ntype q\nwait Done.\n",
         {"Result: [q]"},
         {},
         {},
         {}},
        {"WaitKeyTakesACursorKey",
         "key",
         {},
         {},
         "wait \"Press a key:\"\nkey up\nwait Done.\n",
         {"Result: [^0H]"},
         {},
         {},
         {}},
        {"WaitKeyTimesOut", "timeout", {}, {}, "wait \"Done.\" 5\n", {"Result: []"}, {}, {}, {}},
        {"KeysTypedAheadAreDropped",
         "clear",
         {},
         {},
         "wait Type:\ntype first\\rxyz\nwait \"press a key\"\ntype k\nwait Done.\n",
         {"Result: [k]"},
         {},
         {},
         {}},
        {"AnswerInEitherCase",
         "answer",
         {},
         {},
         "wait \"(Enter: B)\"\ntype xC\nwait Done.\n",
         {"Result: [c]"},
         {},
         {},
         {}},
        {"AnswerOnEnter",
         "answer",
         NO_ANSI,
         {},
         "wait \"(Enter: B)\"\nkey enter\nwait Done.\n",
         {"Result: [B]"},
         {},
         {},
         {}},
        {"YesNoDefault",
         "yesno",
         {},
         {},
         "wait \"(y/N)?\"\nkey enter\nwait Done.\n",
         {"Continue (y/N)? No", "Result: [no]"},
         {},
         {},
         {}},
        {"YesNoYes",
         "yesno",
         UTF8,
         {},
         "wait \"(y/N)?\"\ntype y\nwait Done.\n",
         {"Continue (y/N)? Yes", "Result: [yes]"},
         {},
         {},
         {}},
        // 4. Screen files by the caller's terminal, up to the Ctrl-Z.
        {"AnsiScreenForAnsi",
         "screen",
         {},
         SCREEN_FILES,
         "wait Done.\n",
         {"ANSI screen", "Result: [whole]"},
         {"Plain screen", "SAUCE"},
         {ESC + "[1;33mANSI"},
         {}},
        {"PlainScreenWithoutAnsi",
         "screen",
         NO_ANSI,
         SCREEN_FILES,
         "wait Done.\n",
         {"Plain screen", "Result: [whole]"},
         {"ANSI screen"},
         {},
         {ESC}},
        {"TheOtherScreenWhenOneIsMissing",
         "screen",
         NO_ANSI,
         {SCREEN_FILES[0]},
         "wait Done.\n",
         {"ANSI screen", "Result: [whole]"},
         {"SAUCE"},
         {},
         {}},
        {"NoScreenFile",
         "screen",
         {},
         {},
         "wait Done.\n",
         {"screen NOT Found!", "Result: [not whole]"},
         {},
         {},
         {}},
        {"MoreStopsAtTheCallersScreenLength",
         "more",
         {},
         LONG_FILE,
         "wait \"More: (C)ontinue, (S)top, (N)on-stop?\"\nexpect 24 Line 24\ntype s\nwait Done.\n",
         {"Result: [stopped]"},
         {"Line 25"},
         {},
         {}},
        {"MoreContinues",
         "more",
         NO_ANSI,
         LONG_FILE,
         "wait \"(N)on-stop?\"\nkey enter\nwait \"Line 48\"\nwait \"(N)on-stop?\"\ntype n\n"
         "wait Done.\n",
         {"Line 60", "Result: [whole]"},
         {"More:"},
         {},
         {}},
        // 5. Menus.
        {"HotkeyMenuFromAFile",
         "hotkey",
         {},
         MENU_FILE,
         "wait \"(G)oodbye\"\ntype w\nwait Done.\n",
         {"(R)ead (W)rite (G)oodbye", "Result: [W]"},
         {},
         {},
         {}},
        {"HotkeyMenuEnter",
         "hotkey",
         NO_ANSI,
         MENU_FILE,
         "wait \"(G)oodbye\"\nkey enter\nwait Done.\n",
         {"Result: [R]"},
         {},
         {},
         {}},
        {"HotkeyMenuFromText",
         "hotkey-text",
         {},
         {},
         "wait \"(G)oodbye\"\ntype xg\nwait Done.\n",
         {"Result: [G]"},
         {},
         {ESC + "[0;1;33;40m(R)ead"},
         {}},
        {"LightbarDownAndEnter",
         "lightbar",
         {},
         {},
         "wait Goodbye\nkey down\nkey enter\nwait Done.\n",
         {"Result: [2]"},
         {},
         {},
         {}},
        {"LightbarWrapsAndEnds",
         "lightbar",
         UTF8,
         {},
         "wait Goodbye\nkey home\nkey up\nkey enter\nwait Done.\n",
         {"Result: [3]"},
         {},
         {},
         {}},
        {"LightbarHotkey",
         "lightbar",
         {},
         {},
         "wait Goodbye\ntype w\nwait Done.\n",
         {"Result: [1]", "║ Read messages   ║"},
         {},
         {},
         {}},
        {"LightbarEscLeaves",
         "lightbar",
         {},
         {},
         "wait Goodbye\nkey esc\nwait Done.\n",
         {"Result: [-1]"},
         {},
         {},
         {}},
        {"NumberedListWithoutAnsi",
         "lightbar",
         NO_ANSI,
         {},
         "wait \"ESC leaves\"\ntype 3\nwait Done.\n",
         {"1) Read messages", "4) Goodbye", "Result: [2]"},
         {"║"},
         {},
         {ESC}},
        // 9. The caller's terminal, asked: kestrel-run's answers its cursor
        // position (25 x 80) and, on telnet, its window size.
        {"TerminalOnAPty",
         "terminal",
         {},
         {},
         TERMINAL_SCRIPT,
         {"Terminal: ansi true rows 25 columns 80 utf8 false ansi_enabled true", "Result: [k]",
          "Box: ──"},
         {},
         {"\x1b[6n", "Box: \xc4\xc4"},
         {"\xff\xfd\x1f"}},
        {"TerminalOverTelnet",
         "terminal",
         {"--line", "telnet"},
         {},
         TERMINAL_SCRIPT,
         {"Terminal: ansi true rows 25 columns 80 utf8 false ansi_enabled true", "Result: [k]"},
         {},
         {"\xff\xfd\x1f"},
         {}},
        // A terminal without ANSI answers nothing: a second, and the drop
        // file's word stands.
        {"TerminalWithoutAnsiAnswersNothing",
         "terminal",
         NO_ANSI,
         {},
         TERMINAL_SCRIPT,
         {"Terminal: ansi false rows 0 columns 0 utf8 false ansi_enabled false", "Result: [k]"},
         {},
         {},
         {}},
        {"TerminalCharsetTheSysopNamed",
         "terminal",
         UTF8,
         {},
         TERMINAL_SCRIPT,
         {"Terminal: ansi true rows 25 columns 80 utf8 false", "Box: ──"},
         {},
         {"Box: \xe2\x94\x80"},
         {"\xc3\xa9"}},
        {"NumberedListHotkey",
         "lightbar",
         NO_ANSI,
         {},
         "wait \"ESC leaves\"\ntype g\nwait Done.\n",
         {"Result: [3]"},
         {},
         {},
         {}},
    };
}

// GoogleTest makes a new object of this for each test, so each has a scratch directory of its own.
// Runs within one test share it, and what a door leaves there, such as DOOR.LOG, stays for the
// next run.
class AuthorCallsTest : public ::testing::Test {
protected:
    // Starts kestrel-run with the door as its child. The files and script.txt must be in the
    // scratch directory before the call; the screen and bytes are read once the run has ended.
    DoorProcess start(const std::vector<std::string>& run_options, const std::string& what,
                      const std::vector<std::string>& door_options = {},
                      const std::vector<std::string>& door_command = {AUTHOR_DOOR_BINARY}) const
    {
        // Each run's drop file is a fresh one.
        fs::remove_all(node());
        DoorRunOptions run;
        run.binary = kestrel_run_binary();
        run.node_directory = scratch.path();
        // The file names are relative to the scratch directory, where the tests write script.txt
        // and read the two records. The limit of 30 is below the 40 that the call cases wait, so
        // there kestrel-run gives up before the test does.
        run.arguments = {"--node",     node().string(), "--keep",     "--script",
                         "script.txt", "--screen",      "screen.txt", "--bytes",
                         "bytes.bin",  "--timeout",     "30"};
        run.arguments.insert(run.arguments.end(), run_options.begin(), run_options.end());
        // What stands before this belongs to kestrel-run, what follows is the door's command line,
        // so run_options must be added above it.
        run.arguments.push_back("--");
        run.arguments.insert(run.arguments.end(), door_command.begin(), door_command.end());
        // The author door reads its arguments by position: the drop file first, then what to do,
        // then "trap". kestrel-run puts the drop file's path in place of {drop}.
        run.arguments.insert(run.arguments.end(), {"{drop}", what});
        run.arguments.insert(run.arguments.end(), door_options.begin(), door_options.end());
        // The caller's line comes from kestrel-run, so the test support must not name one in the
        // environment.
        run.line_variable.clear();
        run.console = false;
        run.console_variable = false;
        return DoorProcess(run);
    }

    fs::path node() const { return scratch.path() / "node"; }
    std::string screen() const { return read_file(scratch.path() / "screen.txt"); }
    // The raw stream, which still holds what was later erased or drawn over. A "More:" prompt can
    // be in here and yet be gone from screen().
    std::string bytes() const { return read_file(scratch.path() / "bytes.bin"); }

    ScratchDir scratch;
};

// WithParamInterface rather than TestWithParam, which would bring in ::testing::Test a second time
// beside the one from AuthorCallsTest.
class AuthorCallTest : public AuthorCallsTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(AuthorCallTest, DoesWhatTheGuideSays)
{
    const CallCase& call = GetParam();
    for (const auto& [name, contents] : call.files)
        write_file(scratch.path() / name, contents);
    write_file(scratch.path() / "script.txt", call.script);
    DoorProcess run = start(call.options, call.what);
    // An assertion, since after a failed run the records may be missing and the checks below would
    // only add noise.
    ASSERT_EQ(run.wait_exit(40), 0) << run.output();
    for (const std::string& text : call.shown)
        EXPECT_NE(screen().find(text), std::string::npos) << text << "\n" << screen();
    for (const std::string& text : call.not_shown)
        EXPECT_EQ(screen().find(text), std::string::npos) << text << "\n" << screen();
    for (const std::string& text : call.sent)
        EXPECT_NE(bytes().find(text), std::string::npos) << text;
    for (const std::string& text : call.not_sent)
        EXPECT_EQ(bytes().find(text), std::string::npos) << text;
    // The door logs its failures here, so a run that exits with 0 can still have gone wrong if the
    // file exists.
    EXPECT_FALSE(fs::exists(scratch.path() / "DEBUG.MUL"));
}

// GoogleTest needs the names that CaseName yields to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Calls, AuthorCallTest, ::testing::ValuesIn(call_cases()), CaseName{});

// A hang-up in the middle of each wait ends the door as a lost carrier does
// (status 0, nothing logged, nothing more shown); with the trap on, the
// wait returns what the guide says it returns for a caller gone.
struct HangUpCase {
    std::string name;
    std::string what;
    // Goes between double quotes into the script, so it cannot hold one itself.
    std::string waiting_for; // on the screen while the door waits
    Files files;
    // As the door's result() writes it, brackets included: "[]" is an empty key, "[^0]" a single
    // zero byte.
    std::string trapped_result;
};

// A zero byte sets a lost caller apart from the defaults B and R that Enter would give. The yes/no
// question and the lightbar have no such value of their own: they answer as for the default no and
// for Esc.
std::vector<HangUpCase> hang_up_cases()
{
    return {
        {"WaitKey", "key", "Press a key:", {}, "[]"},
        {"Answer", "answer", "(Enter: B)", {}, "[^0]"},
        {"YesNo", "yesno", "(y/N)?", {}, "[no]"},
        {"MorePrompt", "more", "(N)on-stop?", LONG_FILE, "[stopped]"},
        {"HotkeyMenu", "hotkey", "(G)oodbye", MENU_FILE, "[^0]"},
        {"Lightbar", "lightbar", "Goodbye", {}, "[-1]"},
    };
}

class AuthorHangUpTest : public AuthorCallsTest,
                         public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(AuthorHangUpTest, EndsTheDoorOrReturnsToTheTrap)
{
    const HangUpCase& hang_up = GetParam();
    for (const auto& [name, contents] : hang_up.files)
        write_file(scratch.path() / name, contents);
    // The pause lets the door get from printing its prompt into the wait itself before the line
    // drops.
    write_file(scratch.path() / "script.txt",
               "wait \"" + hang_up.waiting_for + "\"\nsleep 0.3\nhangup\n");
    // Both runs share the scratch directory. The door logs its result only with the trap on, so
    // the line looked for in DOOR.LOG can only come from the second run.
    for (const bool trap : {false, true}) {
        DoorProcess run = start(
            {}, hang_up.what, trap ? std::vector<std::string>{"trap"} : std::vector<std::string>{});
        ASSERT_EQ(run.wait_exit(20), 0) << run.output();
        // This holds with the trap too: the door then runs on and prints "Done.", but the caller
        // is no longer there to receive it.
        EXPECT_EQ(bytes().find("Done."), std::string::npos) << trap;
        EXPECT_FALSE(fs::exists(scratch.path() / "DEBUG.MUL"));
        if (trap) {
            const std::string log = read_file(scratch.path() / "DOOR.LOG");
            EXPECT_NE(log.find("Result: " + hang_up.trapped_result), std::string::npos) << log;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, AuthorHangUpTest, ::testing::ValuesIn(hang_up_cases()), CaseName{});

// 9. A UTF-8 terminal the sysop did not name: the door finds it and sends
// UTF-8 from then on.
TEST_F(AuthorCallsTest, AUtf8TerminalIsFoundAndGetsUtf8)
{
    write_file(scratch.path() / "script.txt", TERMINAL_SCRIPT);
    // kestrel-run's terminal is a UTF-8 one, but env takes the variable that says so out of the
    // door's environment, so the door has to find out by asking. In TerminalCharsetTheSysopNamed
    // the variable stays, and the door reports utf8 false.
    DoorProcess run = start({"--charset", "utf-8"}, "terminal", {},
                            {"/usr/bin/env", "-u", "KESTREL_CALLER_CHARSET", AUTHOR_DOOR_BINARY});
    ASSERT_EQ(run.wait_exit(20), 0) << run.output();
    EXPECT_NE(screen().find("Terminal: ansi true rows 25 columns 80 utf8 true"), std::string::npos)
        << screen();
    // The door prints two CP437 bytes c4; each must arrive as the three bytes of the same box line
    // in UTF-8.
    EXPECT_NE(bytes().find("Box: \xe2\x94\x80\xe2\x94\x80"), std::string::npos);
    EXPECT_NE(screen().find("Result: [k]"), std::string::npos) << screen();
}

// 8. The door's log: whole timestamped lines, control bytes shown as text.
TEST_F(AuthorCallsTest, TheLogHoldsTimestampedLinesWithControlBytesShown)
{
    write_file(scratch.path() / "script.txt", "wait Done.\n");
    // Two runs on one DOOR.LOG: start() clears only the node directory, so finding both lines
    // shows that the second run added to the log instead of replacing it.
    for (int run_number = 0; run_number < 2; ++run_number) {
        DoorProcess run = start({"--board", "door.sys", "--node-number", "7"}, "log");
        ASSERT_EQ(run.wait_exit(20), 0) << run.output();
    }
    const std::string log = read_file(scratch.path() / "DOOR.LOG");
    // The door logs the bytes ESC [2J. The ESC is expected as the two characters ^[, so the log
    // reads ^[[2J, with the second bracket being the sequence's own.
    static const std::regex LINE("\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d Node 7 \\^\\[\\[2J "
                                 "called\r\n");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(log.begin(), log.end(), LINE), std::sregex_iterator()),
        2)
        << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

} // namespace
} // namespace kestrel
