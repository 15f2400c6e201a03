/*
 * Runs upper_cased over a table of texts and compares whole strings, so a changed byte outside a
 * to z fails as surely as a letter left small.
 */
#include "kestrel/platform/internal/text_case.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

TEST(TextCase, AsciiLettersOnly)
{
    struct Case {
        std::string text;
        std::string upper;
    };
    // The length 6 keeps the NUL and the z after it in the string.
    const Case cases[] = {
        {"chain.txt", "CHAIN.TXT"},
        {"Door32.Sys", "DOOR32.SYS"},
        {"az AZ", "AZ AZ"},
        // the bytes around the letters: @ [ ` {
        {"@[`{", "@[`{"},
        // CP437 letters and every other byte stay
        {std::string("\x81\x84\xa4 \0z", 6), std::string("\x81\x84\xa4 \0Z", 6)},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(upper_cased(c.text), c.upper);
    }
}

} // namespace
