#include "veldcom/text_services.h"

#include "support/door_test.h"

#include <string>

namespace {

const std::string C = "\x03";

TEST(StripColourCodes, EachCodeRemovesItselfAndTheNextByte)
{
    struct Case {
        std::string text;
        std::string visible;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {C + "3Hi" + C, "Hi"},
        {C + "2Press <" + C + "6ANY KEY" + C + "2> To Continue" + C + "0",
         "Press <ANY KEY> To Continue"},
        {C + C + "xy", "y"},        // the second 0x03 is the first one's code character
        {"a" + C + C + C + "bc", "ac"},  // a 0x03 after a 0x03 starts a new code
        {C, ""},
        {"\xC9\xCD\xBB", "\xC9\xCD\xBB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strip_colour_codes(c.text), c.visible) << c.text;
}

TEST(CentreText, PadsToTheMiddleCountingVisibleCharactersOnly)
{
    struct Case {
        std::string text;
        std::size_t pad;
    };
    const std::string slap = C + "3-=" + C + "2<<" + C + "7SLAP THAT KEY" + C + "2>>" + C + "3=-";
    const Case cases[] = {
        {"", 39},
        {"x", 39},
        {"xy", 38},
        {C + "6NOT", 38},
        {"(**CARRIER DROPPED**)", 29},
        {slap, 29},
        {std::string(78, 'x'), 0},
        {std::string(79, 'x'), 0},
        {std::string(80, 'x'), 0},
        {std::string(200, 'x'), 0},
        {C + "1" + std::string(80, 'x'), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centre_text(c.text), std::string(c.pad, ' ') + c.text) << c.text.size();
}

}  // namespace
