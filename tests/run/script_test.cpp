// kestrel-run's scripts: each kind of line as the step it is, and each
// mistake as the line and reason the user is told.
#include "run/script.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel {
namespace {

using kestrel::PrintTo;

struct StepCase {
    std::string name;
    std::string line;
    StepKind kind;
    std::string text;
    double seconds = 0;
    int row = 0;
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
};

class ScriptStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(ScriptStepTest, IsTheStepItSays)
{
    const StepCase& c = GetParam();
    const Script script = parse_script("# a comment\n\n  " + c.line + "  \r\n");
    ASSERT_EQ(script.error, "");
    ASSERT_EQ(script.steps.size(), 1u);
    const Step& step = script.steps[0];
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.text, c.text);
    EXPECT_EQ(step.seconds, c.seconds);
    EXPECT_EQ(step.row, c.row);
    EXPECT_EQ(step.line_number, 3);
    EXPECT_EQ(step.source, c.line);
}

INSTANTIATE_TEST_SUITE_P(Lines, ScriptStepTest, ::testing::ValuesIn(STEPS), CaseName{});

struct MistakeCase {
    std::string name;
    std::string script;
    std::string error;
};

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
};

class ScriptMistakeTest : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(ScriptMistakeTest, NamesTheLineAndWhy)
{
    const Script script = parse_script(GetParam().script);
    EXPECT_EQ(script.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptMistakeTest, ::testing::ValuesIn(MISTAKES), CaseName{});

TEST(KeysScriptTest, IsOneTypeStepOfTheKeysUnescaped)
{
    const Script script = keys_script("x\\r\\xff");
    ASSERT_EQ(script.steps.size(), 1u);
    EXPECT_EQ(script.steps[0].kind, StepKind::type);
    EXPECT_EQ(script.steps[0].text, "x\r\xff");
    EXPECT_EQ(keys_script("\\").error, "a bad escape in --keys");
}

} // namespace
} // namespace kestrel
