#include "kestrel/doormdm/door_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace kestrel;

namespace {

struct FixedTextCase {
    const char* name;
    std::string assigned;
    std::string field; // all 8 characters
    std::string trimmed;
};

// The field keeps the drop file's width; trimmed() gives it as a door shows
// it, without the padding and nothing else.
TEST(FixedTextTest, TheFieldKeepsItsWidthAndTrimmedDropsOnlyThePadding)
{
    const FixedTextCase cases[] = {
        {"short", "Mara", "Mara    ", "Mara"},
        {"blanks inside and in front", " Mara Q", " Mara Q ", " Mara Q"},
        {"exactly the width", "NIGHTOWL", "NIGHTOWL", "NIGHTOWL"},
        {"cut at the width", "NIGHTHAWKS", "NIGHTHAW", "NIGHTHAW"},
        {"cut before a blank", "NIGHT   OWL", "NIGHT   ", "NIGHT"},
        {"blanks only", "   ", "        ", ""},
        {"empty", "", "        ", ""},
    };
    for (const FixedTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixedText<8> text;
        text = c.assigned;
        EXPECT_EQ(text.str(), c.field);
        EXPECT_EQ(text.trimmed(), c.trimmed);
    }
}

TEST(FixedTextTest, ATextNeverAssignedIsEmptyEitherWay)
{
    const FixedText<8> text;
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(text.trimmed(), "");
}

} // namespace

// A door tests a flag as it reads: if, == true and = true do what they say
// whichever number the flag holds, and the number stays as it was written.
TEST(FlagTest, ReadsAsABoolAndKeepsItsNumber)
{
    struct Case {
        const char* name;
        Flag flag;
        bool on;
        std::int16_t value;
    };
    const Case cases[] = {
        {"never set", Flag{}, false, 0},     {"= true", true, true, FLAG_ON},
        {"= false", false, false, FLAG_OFF}, {"FLAG_ON", FLAG_ON, true, -1},
        {"a drop file's 1", 1, true, 1},     {"0", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool taken = false;
        if (c.flag)
            taken = true;
        EXPECT_EQ(taken, c.on);
        EXPECT_EQ(!c.flag, !c.on);
        EXPECT_EQ(c.flag == true, c.on);
        EXPECT_EQ(c.flag == false, !c.on);
        EXPECT_EQ(c.flag != true, !c.on);
        EXPECT_EQ(c.flag == FLAG_ON, c.on);
        EXPECT_EQ(c.flag == 0, !c.on);
        EXPECT_EQ(true == c.flag, c.on);
        EXPECT_EQ(c.flag.value(), c.value);
    }
}

TEST(FlagTest, TheDoorsFlagsTakeTrueAsTheLibraryWritesOn)
{
    DoorContext context;
    context.trap_events = true;
    context.ansi_enabled = context.caller_ansi = 1;
    EXPECT_EQ(context.trap_events.value(), FLAG_ON);
    EXPECT_TRUE(context.ansi_enabled == true);
    EXPECT_EQ(context.ansi_enabled.value(), 1);
    context.trap_events = false;
    EXPECT_FALSE(context.trap_events);
    EXPECT_EQ(context.trap_events.value(), FLAG_OFF);
}
