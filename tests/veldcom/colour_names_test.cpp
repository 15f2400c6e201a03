/*
 * Ties the named colour strings to the colour code table. Each row pairs a name with the
 * foreground and background it should stand for; the test takes the code character out of the
 * string, looks its pair up through the library and compares the two. The codes are also gathered
 * in a set, to show that the names cover the table.
 */
#include "kestrel/veldcom/colour_names.h"
#include "kestrel/veldcom/internal/colour_codes.h"
#include "kestrel/veldcom/output.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace kestrel;

namespace {

struct NamedColour {
    const std::string& code;
    std::int16_t foreground;
    std::int16_t background;
};

// Each name is the code of the pair its name says, in COLOUR_CODE_TABLE.
TEST(ColourNamesTest, EachNameIsTheCodeOfThePairItNames)
{
    // Blink is part of the foreground number, so the blinking names add PC_BLINK to the colour
    // there and leave the background alone.
    const NamedColour named[] = {
        {COLOUR_GREY, PC_GREY, PC_BLACK},
        {COLOUR_BRIGHT_CYAN, PC_BRIGHT_CYAN, PC_BLACK},
        {COLOUR_YELLOW, PC_YELLOW, PC_BLACK},
        {COLOUR_MAGENTA, PC_MAGENTA, PC_BLACK},
        {COLOUR_WHITE_ON_BLUE, PC_WHITE, PC_BLUE},
        {COLOUR_GREEN, PC_GREEN, PC_BLACK},
        {COLOUR_BLINKING_BRIGHT_RED, PC_BLINK + PC_BRIGHT_RED, PC_BLACK},
        {COLOUR_BLUE, PC_BLUE, PC_BLACK},
        {COLOUR_WHITE, PC_WHITE, PC_BLACK},
        {COLOUR_BRIGHT_GREEN, PC_BRIGHT_GREEN, PC_BLACK},
        {COLOUR_YELLOW_ON_BLUE, PC_YELLOW, PC_BLUE},
        {COLOUR_BRIGHT_MAGENTA_ON_BLUE, PC_BRIGHT_MAGENTA, PC_BLUE},
        {COLOUR_BRIGHT_CYAN_ON_BLUE, PC_BRIGHT_CYAN, PC_BLUE},
        {COLOUR_GREY_ON_BLUE, PC_GREY, PC_BLUE},
        {COLOUR_YELLOW_ON_GREEN, PC_YELLOW, PC_GREEN},
        {COLOUR_WHITE_ON_GREEN, PC_WHITE, PC_GREEN},
        {COLOUR_WHITE_ON_CYAN, PC_WHITE, PC_CYAN},
        {COLOUR_YELLOW_ON_CYAN, PC_YELLOW, PC_CYAN},
        {COLOUR_BLACK_ON_CYAN, PC_BLACK, PC_CYAN},
        {COLOUR_WHITE_ON_RED, PC_WHITE, PC_RED},
        {COLOUR_YELLOW_ON_RED, PC_YELLOW, PC_RED},
        {COLOUR_BRIGHT_CYAN_ON_RED, PC_BRIGHT_CYAN, PC_RED},
        {COLOUR_BRIGHT_GREEN_ON_RED, PC_BRIGHT_GREEN, PC_RED},
        {COLOUR_WHITE_ON_MAGENTA, PC_WHITE, PC_MAGENTA},
        {COLOUR_YELLOW_ON_MAGENTA, PC_YELLOW, PC_MAGENTA},
        {COLOUR_BLACK_ON_MAGENTA, PC_BLACK, PC_MAGENTA},
        {COLOUR_BLACK_ON_BROWN, PC_BLACK, PC_BROWN},
        {COLOUR_BRIGHT_CYAN_ON_BROWN, PC_BRIGHT_CYAN, PC_BROWN},
        {COLOUR_YELLOW_ON_BROWN, PC_YELLOW, PC_BROWN},
        {COLOUR_WHITE_ON_BROWN, PC_WHITE, PC_BROWN},
        {COLOUR_BLACK_ON_GREY, PC_BLACK, PC_GREY},
        {COLOUR_BLUE_ON_GREY, PC_BLUE, PC_GREY},
        {COLOUR_YELLOW_ON_GREY, PC_YELLOW, PC_GREY},
        {COLOUR_WHITE_ON_GREY, PC_WHITE, PC_GREY},
        {COLOUR_BLINKING_GREY, PC_BLINK + PC_GREY, PC_BLACK},
        {COLOUR_BLINKING_YELLOW, PC_BLINK + PC_YELLOW, PC_BLACK},
        {COLOUR_BLINKING_WHITE, PC_BLINK + PC_WHITE, PC_BLACK},
    };
    std::set<std::string> codes;
    for (const NamedColour& colour : named) {
        // Dropping the first byte, which the names share, leaves the character that tells a
        // failing row apart.
        SCOPED_TRACE(colour.code.substr(1));
        // An assertion that stops the test, because the lines below index both bytes.
        ASSERT_EQ(colour.code.size(), 2u);
        EXPECT_EQ(colour.code[0], COLOUR_CODE);
        // The cast to unsigned char keeps a byte above 127 from turning negative where char is
        // signed.
        const ColourPair pair =
            colour_pair_for(colour_code_value(static_cast<unsigned char>(colour.code[1])));
        EXPECT_EQ(pair.foreground, colour.foreground);
        EXPECT_EQ(pair.background, colour.background);
        // A set ignores repeats: if two of the 37 names shared a code, it would hold at most 36
        // entries and fall short of a 37-entry table.
        codes.insert(colour.code);
    }
    // The whole table, every code once.
    EXPECT_EQ(codes.size(), COLOUR_CODE_TABLE.size());
}

} // namespace
