/*
 * Checks how a line is picked from quotes.txt and how it is centred on an 80-column row. The
 * fixture replaces the random source with one that returns next_draw, so pick_with can steer
 * pick_quote to a known line. The indent and quote_line tests need no file.
 */
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/random.h"
#include "kestrel/statsdoor/quotes.h"
#include "support/door_test.h"
#include "support/raised_error.h"

#include <string>
#include <vector>

using namespace kestrel;

namespace {

double next_draw = 0.0;

class QuotesTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        // Installed after the base set-up and taken out before the base tear-down, so the fixed
        // draws stay within these tests.
        random_install([] { return next_draw; });
    }
    void TearDown() override
    {
        random_install(nullptr);
        DoorTest::TearDown();
    }

    static std::string pick_with(double draw)
    {
        next_draw = draw;
        return pick_quote();
    }
};

// With L lines the pick is floor(r * (L + 1)): 2 to L select line pick - 1,
// 0 and 1 leave the last line.
TEST_F(QuotesTest, TheLastOfThreeLinesComesUpTwiceAsOften)
{
    write_file("quotes.txt", "first\r\nsecond\r\nthird\r\n");
    // With three lines the factor is 4: 0.25 gives 1 and so the last line, 0.5 gives 2 and the
    // first, 0.75 gives 3 and the second. A draw below 1 cannot reach 4.
    const std::vector<std::pair<double, std::string>> draws = {
        {0.0, "third"}, {0.2499, "third"}, {0.25, "third"},  {0.4999, "third"},
        {0.5, "first"}, {0.7499, "first"}, {0.75, "second"}, {0.9999, "second"}};
    for (const auto& [draw, quote] : draws)
        EXPECT_EQ(pick_with(draw), quote) << draw;
    EXPECT_EQ(files_open_count(), 0);
}

TEST_F(QuotesTest, OneLineAlwaysAndAnEmptyFileGivesNothing)
{
    write_file("quotes.txt", "only one\r\n");
    // With one line the product stays below 2, so only the 0 and 1 that leave the last line can
    // occur.
    for (double draw : {0.0, 0.5, 0.9999})
        EXPECT_EQ(pick_with(draw), "only one");
    write_file("quotes.txt", "");
    EXPECT_EQ(pick_with(0.9), "");
}

TEST_F(QuotesTest, AnEmptyLastLineCountsAndIsTheLikeliest)
{
    write_file("quotes.txt", "first\r\nsecond\r\n\r\n");
    EXPECT_EQ(pick_with(0.0), "");
    EXPECT_EQ(pick_with(0.49), "");
    EXPECT_EQ(pick_with(0.5), "first");
}

TEST_F(QuotesTest, AMissingFileIsFileNotFound)
{
    EXPECT_EQ(raised_error_number([] { pick_with(0.5); }), ERR_FILE_NOT_FOUND);
}

// Counts past 32767 would wrap in 16 bits.
TEST_F(QuotesTest, FilesOfMoreThan32767LinesPickEveryLine)
{
    std::string lines;
    for (int n = 1; n <= 40000; ++n)
        lines += "quote " + std::to_string(n) + "\r\n";
    write_file("quotes.txt", lines);
    EXPECT_EQ(pick_with(32769.5 / 40001), "quote 32768");
    EXPECT_EQ(pick_with(40000.5 / 40001), "quote 39999");
    EXPECT_EQ(pick_with(0.0), "quote 40000");
}

TEST_F(QuotesTest, IndentCentresOnEightyColumnsHalvesToEven)
{
    // The indent is (80 - length) / 2 with halves going to the even number: length 1 gives 39.5
    // and so 40, length 3 gives 38.5 and so 38. Length 81 gives -0.5, which becomes 0.
    const std::vector<std::pair<std::size_t, int>> indents = {
        {0, 40}, {1, 40}, {2, 39}, {3, 38}, {75, 2}, {77, 2}, {78, 1}, {79, 0}, {80, 0}, {81, 0}};
    for (const auto& [length, indent] : indents)
        EXPECT_EQ(quote_indent(std::string(length, 'q')), indent) << length;
}

TEST_F(QuotesTest, TheQuoteLineStandsBehindItsIndent)
{
    EXPECT_EQ(quote_line(""), std::string(40, ' '));
    EXPECT_EQ(quote_line("abc"), std::string(38, ' ') + "abc");
    // 81 characters still get indent 0 and are returned whole. From 82 on the indent would be
    // negative, and the quote is cut to 80.
    const std::string longest = std::string(80, 'x') + "y";
    EXPECT_EQ(quote_line(longest), longest);
}

// Too long to centre: the first 80 characters from column 1, on its row.
TEST_F(QuotesTest, AQuoteOf82OrMoreShowsItsFirst80)
{
    for (std::size_t length : {82, 83, 200}) {
        std::string quote;
        for (std::size_t i = 0; i < length; ++i)
            quote.push_back(static_cast<char>('a' + i % 26));
        EXPECT_EQ(quote_line(quote), quote.substr(0, 80)) << length;
    }
}

} // namespace
