// The checks a script makes on a screen: each passing case passes, and each
// failing one says exactly what it expected and what it saw.
#include "run/screen_checks.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kestrel {
namespace {

using kestrel::PrintTo;

// Row 1: "Welcome" yellow on blue (1-7), " to the " grey (8-15), "board"
// blinking red (16-20); row 2: "Node 2"; the cursor at row 3, column 1.
const std::string SCREEN = "\x1b[2J\x1b[H\x1b[1;33;44mWelcome\x1b[0m to the \x1b[5;31mboard"
                           "\x1b[0m\r\nNode 2\r\n";

struct CheckCase {
    std::string name;
    std::string step;
    std::string failure; // empty: it passes
};

// A failed colour check names the first column that differs: for columns 7-8 against yellow,
// column 7 is the last letter of Welcome and matches, and column 8 is the grey blank. What a step
// leaves out is not compared, so "colour 1 16 red" passes although that cell blinks on black.
const CheckCase CHECKS[] = {
    {"ExpectAPattern", "expect 2 /Node \\d/", ""},
    {"ExpectAPatternNotThere", "expect 1 /^Node/",
     "row 1 does not hold /^Node/: it reads \"Welcome to the board\""},
    {"ExpectNotAnywhere", "expect-not any Error", ""},
    {"ExpectNotFoundInSomeRow", "expect-not any Node", "row 2 holds \"Node\": it reads \"Node 2\""},
    {"ExpectNotAPatternInARow", "expect-not 1 /board$/",
     "row 1 holds /board$/: it reads \"Welcome to the board\""},
    {"Cursor", "cursor 3 1", ""},
    {"CursorElsewhere", "cursor 1 1",
     "the cursor is not at row 1 column 1: it is at row 3 column 1"},
    {"ColourOfAText", "colour 1 \"Welcome\" yellow on blue", ""},
    {"ColourOfATextOnAnotherBackground", "colour 1 \"Welcome\" yellow on black",
     "row 1 \"Welcome\" (columns 1-7) should be yellow on black: column 1 is yellow on blue"},
    {"ColourOfAPatternBlinking", "colour 1 /b\\w+/ blink red on black", ""},
    {"ColourOfColumns", "colour 1 8-15 grey on black", ""},
    {"ColourForegroundOnly", "colour 1 16 red", ""},
    {"ColourOfColumnsNotBright", "colour 1 16-20 blink lightred",
     "row 1 columns 16-20 should be blink lightred: column 16 is blink red on black"},
    {"ColourOfAColumnAcrossARun", "colour 1 7-8 yellow",
     "row 1 columns 7-8 should be yellow: column 8 is grey on black"},
    {"ColourOfATextNotThere", "colour 1 \"Nothing\" grey",
     "row 1 does not hold \"Nothing\": it reads \"Welcome to the board\""},
};

class ScreenCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ScreenCheckTest, PassesOrSaysWhatItExpectedAndSaw)
{
    const CheckCase& c = GetParam();
    CallerTerminal terminal;
    // The text ends in a line break after row 2, which is what puts the cursor at row 3, column 1
    // for the cursor cases.
    terminal.feed(SCREEN);
    const Script script = parse_script(c.step);
    // A step that does not parse ends the test here with the parser's reason, before steps.at(0)
    // could throw on an empty list.
    ASSERT_EQ(script.error, "");
    // No value means the check passed; it becomes the empty text that a passing case carries.
    EXPECT_EQ(check_screen(terminal, script.steps.at(0)).value_or(""), c.failure);
}

INSTANTIATE_TEST_SUITE_P(Steps, ScreenCheckTest, ::testing::ValuesIn(CHECKS), CaseName{});

TEST(ScreenColoursTest, EachRowIsItsRunsOfOneColour)
{
    CallerTerminal terminal;
    terminal.feed(SCREEN);
    const std::string text = terminal_colours_text(terminal);
    // The inner find gives the first line break and the outer one the second, so the text compared
    // is rows 1 and 2. "Node 2" has the colours of the blanks after it, so row 2 is a single run.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              " 1|1-7 yellow on blue, 8-15 grey on black, 16-20 blink red on black, 21-80 grey on "
              "black\n"
              " 2|1-80 grey on black\n");
    // The expected line is 11 characters long, its line break included.
    EXPECT_EQ(text.substr(text.size() - 11), "cursor 3 1\n");
    // One line for each of the 25 rows and one for the cursor.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 26);
}

} // namespace
} // namespace kestrel
