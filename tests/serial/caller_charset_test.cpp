// Code page 437 to a UTF-8 caller and the caller's UTF-8 keys back.
#include "kestrel/platform/internal/glyphs.h"
#include "kestrel/serial/internal/caller_charset.h"
#include "support/case_names.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

TEST(CallerCharsetTest, OutControlsAndAsciiPassAndTheRestAreGlyphs)
{
    // The counter is wider than a byte so that it can reach 256; an unsigned char would wrap to 0
    // and the loop would not end.
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::string out;
        caller_charset_append_cp437(out, static_cast<unsigned char>(byte));
        std::string expected;
        if (byte < 0x80)
            expected.push_back(static_cast<char>(byte));
        else
            append_utf8(expected, cp437_code_point(static_cast<std::uint8_t>(byte)));
        EXPECT_EQ(out, expected) << "byte " << byte;
    }
    // The loop takes its expected glyphs from cp437_code_point, so a wrong table entry would go
    // unseen there. These four are written out by hand; 0xFF is the no-break space.
    std::string box;
    for (unsigned char byte : {0xDA, 0xC4, 0xBF, 0xFF})
        caller_charset_append_cp437(box, byte);
    EXPECT_EQ(box, "┌─┐\u00A0");
}

// Every glyph sent out comes back as its byte.
TEST(CallerCharsetTest, EveryGlyphSentComesBackAsItsByte)
{
    // All 256 bytes are decoded as one string, so the decoder must also find where each sequence
    // ends and the next begins.
    std::string sent;
    std::string expected;
    for (unsigned byte = 0; byte < 256; ++byte) {
        caller_charset_append_cp437(sent, static_cast<unsigned char>(byte));
        expected.push_back(static_cast<char>(byte));
    }
    Utf8KeyDecoder decoder;
    std::string keys;
    caller_charset_decode_keys(decoder, sent, keys);
    EXPECT_EQ(keys, expected);
}

struct KeysCase {
    const char* name;
    // Each piece stands for one read. The box corner E2 94 8C arrives as E2 94 and then 8C, and
    // must still give the single key 0xDA.
    std::vector<std::string> pieces;
    std::string keys;
};

class Utf8KeysTest : public ::testing::TestWithParam<KeysCase> {};

TEST_P(Utf8KeysTest, Decodes)
{
    Utf8KeyDecoder decoder;
    std::string keys;
    // The one decoder carries an unfinished sequence from piece to piece; a fresh one for each
    // would lose it.
    for (const std::string& piece : GetParam().pieces)
        caller_charset_decode_keys(decoder, piece, keys);
    EXPECT_EQ(keys, GetParam().keys);
}

// Some literals are split because a hex escape takes every hex digit after it: "\xBF" followed by
// "a" would be read as one number. In the overlong case E0 83 A9 would come to 3 * 64 + 41 = 233,
// which is é, and C1 81 to 65, which is A; both must give no key.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8KeysTest,
    ::testing::Values(KeysCase{"AsciiAndEscapeSequences", {"a\x1b[A\r\x7f"}, "a\x1b[A\r\x7f"},
                      KeysCase{"LettersWithAccents", {"é", "ü"}, "\x82\x81"},
                      KeysCase{"ASequenceCutAcrossReads",
                               {"x\xE2\x94", "\x8C"
                                             "y"},
                               "x\xDA"
                               "y"},
                      KeysCase{"NoCp437FormIsDropped", {"a€b😀c"}, "abc"},
                      KeysCase{"PicturesOfControlBytesAreDropped", {"☺♥⌂"}, ""},
                      KeysCase{"StrayContinuationBytesAreDropped",
                               {"\x80\xBF"
                                "a"},
                               "a"},
                      KeysCase{"ACutSequenceIsDroppedAndTheNextKeyKept",
                               {"\xC3"
                                "a\xE2\x94"
                                "b"},
                               "ab"},
                      KeysCase{"OverlongFormsAreDropped",
                               {"\xC0\xC1\xE0\x83\xA9\xC1\x81"
                                "z"},
                               "z"},
                      KeysCase{"SurrogatesAndBytesBeyondUnicodeAreDropped",
                               {"\xED\xA0\x80\xF5\x80\xFE"
                                "q"},
                               "q"}),
    CaseName{});

TEST(CallerCharsetTest, TheEnvironmentNamesUtf8OrLeavesCodePage437)
{
    // An unset, empty or unknown value falls back to code page 437. UTF-8 is taken with or without
    // its hyphen, and in capitals.
    const std::vector<std::pair<std::optional<std::string>, CallerCharset>> cases = {
        {std::nullopt, CallerCharset::cp437}, {"", CallerCharset::cp437},
        {"cp437", CallerCharset::cp437},      {"latin1", CallerCharset::cp437},
        {"utf-8", CallerCharset::utf8},       {"UTF-8", CallerCharset::utf8},
        {"utf8", CallerCharset::utf8},
    };
    for (const auto& [value, charset] : cases) {
        ScopedEnv env("KESTREL_CALLER_CHARSET", value);
        // The charset is asked for anew in each pass, so an answer kept from the first call would
        // fail the utf8 cases.
        EXPECT_EQ(caller_charset_from_environment(), charset) << value.value_or("(unset)");
    }
}

} // namespace
