#include "kestrel/doormdm/door_context.h"

#include <gtest/gtest.h>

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
