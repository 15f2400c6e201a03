/*
 * Runs a table of markup texts through colour_markup and compares each result, a foreground and
 * background pair or nothing, with the expected one. A second loop then looks up each name in
 * PC_COLOUR_NAMES by itself.
 */
#include "kestrel/veldcom/text_colour.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace kestrel;

namespace {

struct MarkupCase {
    std::string_view text;
    // Empty when the text must be refused as naming no colour.
    std::optional<ColourPair> colour;
};

bool same(const std::optional<ColourPair>& left, const std::optional<ColourPair>& right)
{
    // Two empty results match, and an empty one never matches a pair; past this line both hold a
    // value to read.
    if (!left || !right)
        return left.has_value() == right.has_value();
    return left->foreground == right->foreground && left->background == right->background;
}

// The markup's names are the PC colours' own: the longest name wins ("bright
// red" is not red), a background is one of the first eight, and anything
// else names no colour.
TEST(ColourMarkupTest, NamesThePcColours)
{
    // Without "on" the background is black, doubled blanks are accepted, capitals are not, and
    // blinking adds PC_BLINK to the foreground number.
    const MarkupCase cases[] = {
        {"reset", ColourPair{PC_GREY, PC_BLACK}},
        {"red", ColourPair{PC_RED, PC_BLACK}},
        {"bright red", ColourPair{PC_BRIGHT_RED, PC_BLACK}},
        {"dark grey", ColourPair{PC_DARK_GREY, PC_BLACK}},
        {"white", ColourPair{PC_WHITE, PC_BLACK}},
        {"bright white on blue", ColourPair{PC_WHITE, PC_BLUE}},
        {"yellow on brown", ColourPair{PC_YELLOW, PC_BROWN}},
        {"blinking bright magenta on grey", ColourPair{PC_BRIGHT_MAGENTA + PC_BLINK, PC_GREY}},
        {"black  on  cyan", ColourPair{PC_BLACK, PC_CYAN}},
        {"yellow on bright blue", std::nullopt},
        {"yellow on", std::nullopt},
        {"on blue", std::nullopt},
        {"blinking", std::nullopt},
        {"Yellow", std::nullopt},
        {"redish", std::nullopt},
        {"bright pink", std::nullopt},
        {"yellow yellow", std::nullopt},
        {"", std::nullopt},
    };
    for (const MarkupCase& markup : cases)
        EXPECT_TRUE(same(colour_markup(markup.text), markup.colour)) << markup.text;
    // A name's index in the table must be its colour number, so reordering the names breaks this.
    for (std::size_t colour = 0; colour < PC_COLOUR_NAMES.size(); ++colour)
        EXPECT_EQ(colour_markup(PC_COLOUR_NAMES[colour])->foreground, colour);
}

} // namespace
