// kestrel-run's scripts: each kind of line as the step it is, and each
// mistake as the line and reason the user is told.
#include "run/script.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel {
namespace {

using kestrel::PrintTo;

// Rows are filled by position, so a field can be given only after all those before it. A field
// left out still asserts its default, except attribute, where -1 skips the colour checks.
struct StepCase {
    std::string name;
    std::string line;
    StepKind kind;
    std::string text;
    // A wait that gives no seconds must carry DEFAULT_WAIT_SECONDS, so its row names that value; 0
    // here would fail.
    double seconds = 0;
    // Stays 0 for a step without a row and for "any", as in "expect-not any".
    int row = 0;
    // Whether the step holds a compiled pattern. The text is then what stood between the slashes,
    // with its backslashes kept: \d is not treated as an escape.
    bool pattern = false;
    int column = 0;
    // A single column is a range of one: "colour 1 5 yellow" gives 5 and 5. A colour step that
    // names a text or a pattern leaves both columns 0.
    int last_column = 0;
    // The low byte is the PC attribute, 0x100 says a background was named and 0x200 that blink
    // was. "yellow on blue" is 0x1E, blue 1 in the high half and yellow 14 in the low, plus 0x100.
    // "yellow" alone is 0x0E without the flag, which keeps an unnamed background apart from a
    // black one.
    int attribute = -1; // the colour checked, with its background and blink flags
    // 0 when the line has no @N in front; "@2 type x" gives 2.
    int caller = 0;
};

const StepCase STEPS[] = {
    {"WaitForTheRestOfTheLine", "wait What should we call you?", StepKind::wait,
     "What should we call you?", DEFAULT_WAIT_SECONDS},
    {"WaitQuotedWithSeconds", "wait \"Press 1\" 2.5", StepKind::wait, "Press 1", 2.5},
    {"WaitKeepsANumberUnquoted", "wait Press 1", StepKind::wait, "Press 1", DEFAULT_WAIT_SECONDS},
    {"TypeWithEscapes", "type nighthawk\\r\\e[A\\x1B\\\\\\t", StepKind::type,
     "nighthawk\r\x1b[A\x1b\\\t"},
    {"TypeQuotedKeepsItsBlanks", "type \" y \\\"\"", StepKind::type, " y \""},
    {"KeyEnter", "key enter", StepKind::type, "\r"},
    {"KeyUp", "key up", StepKind::type, "\x1b[A"},
    {"KeyDel", "key del", StepKind::type, "\x1b[3~"},
    {"KeyBs", "key bs", StepKind::type, "\b"},
    {"KeyBackspaceAsATelnetClientSendsIt", "key backspace", StepKind::type, "\x7f"},
    {"KeyF1", "key f1", StepKind::type, "\x1bOP"},
    {"KeyF12", "key f12", StepKind::type, "\x1b[24~"},
    {"Sleep", "sleep 0.5", StepKind::sleep, "", 0.5},
    {"ExpectARow", "expect 25 Node #1", StepKind::expect, "Node #1", 0, 25},
    {"Hangup", "hangup", StepKind::hangup, ""},
    {"ScreenToAFile", "screen page one.txt", StepKind::screen, "page one.txt"},
    {"WaitForAPatternWithSeconds", "wait /Node \\(\\d+\\)/ 3", StepKind::wait, "Node \\(\\d+\\)", 3,
     0, true},
    {"ExpectAPattern", "expect 2 /^Hello, .*!$/", StepKind::expect, "^Hello, .*!$", 0, 2, true},
    {"AQuotedSlashIsPlainText", "expect 2 \"/usr/bin\"", StepKind::expect, "/usr/bin", 0, 2},
    {"ExpectNotInARow", "expect-not 3 Error", StepKind::expect_not, "Error", 0, 3},
    {"ExpectNotAnywhere", "expect-not any /Error > \\d+/", StepKind::expect_not, "Error > \\d+", 0,
     0, true},
    {"Cursor", "cursor 23 1", StepKind::cursor, "", 0, 23, false, 1},
    {"ColourOfAColumn", "colour 1 5 yellow", StepKind::colour, "", 0, 1, false, 5, 5, 0x0E},
    {"ColourOfColumnsOnABackground", "colour 25 1-80 yellow on blue", StepKind::colour, "", 0, 25,
     false, 1, 80, 0x1E | 0x100},
    {"ColourOfAText", "colour 3 \"Welcome\" blink lightred on black", StepKind::colour, "Welcome",
     0, 3, false, 0, 0, 0x8C | 0x100 | 0x200},
    {"ColourOfAPattern", "colour 3 /W\\w+/ white", StepKind::colour, "W\\w+", 0, 3, true, 0, 0,
     0x0F},
    {"HoldAPoint", "hold saving", StepKind::hold, "saving"},
    {"ReleaseAPoint", "release saving", StepKind::release, "saving"},
    {"StepOfTheSecondCaller", "@2 type x", StepKind::type, "x", 0, 0, false, 0, 0, -1, 2},
    {"SysopTypes", "sysop Hello caller\\r", StepKind::sysop_type, "Hello caller\r"},
    {"SysopsAltKey", "sysop-key alt-u", StepKind::sysop_type, "\x1bu"},
    {"SysopsFunctionKey", "sysop-key f1", StepKind::sysop_type, "\x1bOP"},
    {"ExpectOnTheSysopsScreen", "expect-sysop 25 /6[45] Min\\./", StepKind::expect_sysop,
     "6[45] Min\\.", 0, 25, true},
};

class ScriptStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(ScriptStepTest, IsTheStepItSays)
{
    const StepCase& c = GetParam();
    // The comment and the blank line must give no step but still be counted, which makes the
    // step's line number 3. The blanks around the line and the carriage return must be gone from
    // its source.
    const Script script = parse_script("# a comment\n\n  " + c.line + "  \r\n");
    ASSERT_EQ(script.error, "");
    ASSERT_EQ(script.steps.size(), 1u);
    const Step& step = script.steps[0];
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.text, c.text);
    // Exact comparison holds because 0.5, 2.5 and 3 have exact binary forms.
    EXPECT_EQ(step.seconds, c.seconds);
    EXPECT_EQ(step.row, c.row);
    EXPECT_EQ(step.line_number, 3);
    EXPECT_EQ(step.source, c.line);
    EXPECT_EQ(step.pattern.has_value(), c.pattern);
    EXPECT_EQ(step.column, c.column);
    EXPECT_EQ(step.last_column, c.last_column);
    if (c.attribute >= 0) {
        // The mask drops the two flags: 0x8C | 0x100 | 0x200 leaves 0x8C, lightred 12 with the
        // blink bit 0x80.
        EXPECT_EQ(step.colour.attribute, c.attribute & 0xFF);
        EXPECT_EQ(step.colour.background, (c.attribute & 0x100) != 0);
        EXPECT_EQ(step.colour.blink, (c.attribute & 0x200) != 0);
    }
    EXPECT_EQ(step.caller, c.caller);
}

INSTANTIATE_TEST_SUITE_P(Lines, ScriptStepTest, ::testing::ValuesIn(STEPS), CaseName{});

struct MistakeCase {
    std::string name;
    std::string script;
    // The beginning of the expected message; a case may stop early, as the bad pattern does before
    // the reason that follows its colon.
    std::string error;
};

// Seconds end at 86400, which is one day. The forms inf, nan and 0x10, which strtod would accept,
// must be refused. Yellow is colour 14 and a background has only three bits, 0 to 7, since the
// fourth is blink, so "on yellow" is a mistake.
const MistakeCase MISTAKES[] = {
    {"UnknownStep", "wait a\npress x\n", "line 2: no step is called \"press\""},
    {"UnknownKey", "key f13", "line 1: no key is named \"f13\""},
    {"ExpectWithoutARow", "expect x Node", "line 1: expect needs a ROW from 1 to 25"},
    {"ExpectBelowTheScreen", "expect 26 Node", "line 1: expect needs a ROW from 1 to 25"},
    {"SleepWithoutSeconds", "sleep soon", "line 1: sleep needs SECONDS (0 to 86400)"},
    {"SleepForEver", "sleep inf", "line 1: sleep needs SECONDS (0 to 86400)"},
    {"SleepPastADay", "sleep 86401", "line 1: sleep needs SECONDS (0 to 86400)"},
    {"SleepNotANumber", "sleep nan", "line 1: sleep needs SECONDS (0 to 86400)"},
    {"SleepHexadecimal", "sleep 0x10", "line 1: sleep needs SECONDS (0 to 86400)"},
    {"WaitPastADay", "wait \"x\" 1e300", "line 1: wait needs SECONDS from 0 to 86400"},
    {"TypeNothing", "type", "line 1: type needs a TEXT (a bad escape or quote?)"},
    {"CutEscape", "type abc\\x4", "line 1: type needs a TEXT (a bad escape or quote?)"},
    {"UnknownEscape", "wait \\q", "line 1: wait needs a TEXT (a bad escape or quote?)"},
    {"UnclosedQuote", "wait \"Press", "line 1: wait needs a TEXT (a bad escape or quote?)"},
    {"WordsAfterTheQuote", "wait \"Press\" soon", "line 1: unexpected \"soon\" after the TEXT"},
    {"SecondsOnlyForWait", "type \"x\" 2", "line 1: unexpected \"2\" after the TEXT"},
    {"HangupTakesNothing", "hangup now", "line 1: no step is called \"hangup\""},
    {"PatternNotClosed", "wait /Node", "line 1: a pattern needs its closing /"},
    {"PatternNotOne", "expect 1 /(Node/", "line 1: /(Node/ is no pattern: "},
    {"TypeNoPattern", "type /x/", "line 1: type needs a TEXT (a bad escape or quote?)"},
    {"ExpectNotWithoutARow", "expect-not Error",
     "line 1: expect-not needs a ROW from 1 to 25 or any"},
    {"CursorPastTheScreen", "cursor 1 81",
     "line 1: cursor needs a ROW from 1 to 25 and a COLUMN from 1 to 80"},
    {"ColourNotAPcColour", "colour 1 5 orange", "line 1: colour needs ROW, COLUMN[-COLUMN]"},
    {"ColourOnABrightBackground", "colour 1 5 grey on yellow",
     "line 1: colour needs ROW, COLUMN[-COLUMN]"},
    {"ColourColumnsBackwards", "colour 1 9-5 grey", "line 1: colour needs ROW, COLUMN[-COLUMN]"},
    {"ColourOfAnUnquotedText", "colour 1 Hello grey", "line 1: colour needs ROW, COLUMN[-COLUMN]"},
    {"HoldTwoWords", "hold a b", "line 1: hold needs a NAME (one word)"},
    {"CallerZero", "@0 type x", "line 1: @N names a caller from 1 to 99 before a step"},
    {"CallerWithoutAStep", "@2", "line 1: @N names a caller from 1 to 99 before a step"},
    {"AltOfNoLetter", "sysop-key alt-1", "line 1: no key is named \"alt-1\""},
};

class ScriptMistakeTest : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(ScriptMistakeTest, NamesTheLineAndWhy)
{
    const Script script = parse_script(GetParam().script);
    // substr stops at the end of a shorter message, so a message that is too short, or none at
    // all, fails the comparison and does not throw.
    EXPECT_EQ(script.error.substr(0, GetParam().error.size()), GetParam().error) << script.error;
    // An empty expectation would match any outcome, even a script that parsed, so no case may have
    // one.
    EXPECT_FALSE(GetParam().error.empty());
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptMistakeTest, ::testing::ValuesIn(MISTAKES), CaseName{});

TEST(ScriptTest, HeaderOptionsCallersAndTheSysopsSide)
{
    // Options from several "#:" lines join into one list, with quoted words kept whole and {drop}
    // left as written. After the first step such a line is only a comment.
    const Script script = parse_script("#: --board door32 --line socket\n"
                                       "#: -- hello_door \"{drop}\" \"welcome file.ans\"\n"
                                       "# a comment\n"
                                       "wait Hello\n"
                                       "#: not a header once a step has come\n"
                                       "@3 sysop-key alt-h\n");
    ASSERT_EQ(script.error, "");
    EXPECT_EQ(script.header_options,
              (std::vector<std::string>{"--board", "door32", "--line", "socket", "--", "hello_door",
                                        "{drop}", "welcome file.ans"}));
    // The highest number named, not how many callers have steps: here just the unnumbered one and
    // @3 do.
    EXPECT_EQ(script.callers, 3);
    // One sysop step is enough to set this; the script below without one leaves it false.
    EXPECT_TRUE(script.sysop);
    EXPECT_FALSE(parse_script("wait Hello\n").sysop);
    EXPECT_EQ(parse_script("wait Hello\n").callers, 1);
}

TEST(KeysScriptTest, IsOneTypeStepOfTheKeysUnescaped)
{
    const Script script = keys_script("x\\r\\xff");
    ASSERT_EQ(script.steps.size(), 1u);
    EXPECT_EQ(script.steps[0].kind, StepKind::type);
    // Three bytes: the x, a carriage return and 0xFF.
    EXPECT_EQ(script.steps[0].text, "x\r\xff");
    // A lone backslash escapes nothing. This message has no line number, unlike those of
    // parse_script.
    EXPECT_EQ(keys_script("\\").error, "a bad escape in --keys");
}

} // namespace
} // namespace kestrel
