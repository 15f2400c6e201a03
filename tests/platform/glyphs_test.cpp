/*
 * Checks the code page 437 glyph table in both directions and the UTF-8 encoder built beside it.
 * Spot checks pin chosen bytes to code points, a sweep over the bytes proves the reverse lookup
 * agrees, and the last cases join both halves by turning CP437 text into UTF-8.
 */
#include "kestrel/platform/internal/glyphs.h"

#include <gtest/gtest.h>

#include <set>

using namespace kestrel;

namespace {

TEST(Glyphs, SpotChecksOfTheTable)
{
    struct Case {
        std::uint8_t byte;
        char32_t code_point;
    };
    const Case cases[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x0D, U'♪'}, {0x1B, U'←'},      {0x1F, U'▼'}, {0x20, U' '},
        {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'},      {0xB3, U'│'}, {0xC9, U'╔'},
        {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp437_code_point(c.byte), c.code_point) << "byte " << int{c.byte};
}

TEST(Glyphs, EveryByteButNulHasItsOwnGlyph)
{
    std::set<char32_t> seen;
    // Starts at 1 because 0x00 and 0x20 both show as a space, so byte 0 would fail the uniqueness
    // check.
    for (int byte = 1; byte < 256; ++byte) {
        const char32_t code_point = cp437_code_point(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(seen.insert(code_point).second) << "byte " << byte;
        EXPECT_EQ(cp437_byte_for(code_point), byte);
    }
}

TEST(Glyphs, CodePointsOutsideCp437HaveNoByte)
{
    EXPECT_EQ(cp437_byte_for(U'€'), -1);
    EXPECT_EQ(cp437_byte_for(U'\u0001'), -1);
    EXPECT_EQ(cp437_byte_for(U'\u001B'), -1);
    // The space shared by two bytes goes back to 0x20, not 0x00.
    EXPECT_EQ(cp437_byte_for(U' '), 0x20);
}

TEST(Glyphs, Utf8EncodingOfEachLength)
{
    std::string out;
    append_utf8(out, U'A');
    append_utf8(out, U'§');
    append_utf8(out, U'╔');
    append_utf8(out, U'\U0001F600');
    EXPECT_EQ(out, "A\xC2\xA7\xE2\x95\x94\xF0\x9F\x98\x80");
}

TEST(Glyphs, InvalidCodePointsBecomeTheReplacementCharacter)
{
    std::string out;
    append_utf8(out, 0xD800);
    append_utf8(out, 0x110000);
    EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Glyphs, Cp437TextToUtf8)
{
    // The length 7 is given because the last byte is NUL, which comes out as a space.
    EXPECT_EQ(cp437_to_utf8(std::string("\xC9\xCD\xBB x\x1b\x00", 7)), "╔═╗ x← ");
}

} // namespace
