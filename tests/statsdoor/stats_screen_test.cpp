/*
 * Checks the statistics page by drawing it on the local screen model and comparing rows, colours
 * and cursor with what the sample files should give. The fixture writes the page's three input
 * files and starts a door on a scripted line; a test then changes a file, a door field or the
 * environment and runs the page. run_page is for pages that reach their end, run_failing_page for
 * those that throw, and both hand back the stage text the page left.
 */
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/statsdoor/stats_screen.h"
#include "support/board_node.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/fakes.h"
#include "support/repeated_text.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace kestrel;

namespace {

// A row of the local screen: blanks with texts at their columns.
std::string row_with(const std::vector<std::pair<int, std::string>>& texts)
{
    // Columns count from 1, so a text at column 3 starts at index 2. Each text replaces as many
    // blanks as it has bytes, which keeps the row at 80; a later text overwrites an earlier one
    // where they meet.
    std::string row(80, ' ');
    for (const auto& [column, text] : texts)
        row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return row;
}

const std::string H = "\xC4";
const std::string V = "\xB3";

// What the local screen shows from a column on.
std::string text_at(int row, int column, std::size_t length)
{
    return screen_row_text(row).substr(static_cast<std::size_t>(column - 1), length);
}

class StatsScreenTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        // An instance number set outside the tests would show after "Node #" in row 4.
        unsetenv("WWIV_INSTANCE");
        write_file("CHAIN.TXT", crlf_lines(sample_chain_lines()));
        std::filesystem::create_directory("data");
        write_file("data/NETWORKS.DAT", networks_of_every_padding());
        write_file("quotes.txt", "Hang up gently.\r\n");
        start_door();
    }
    // A fresh door as the page finds it; each page ends its door.
    void start_door()
    {
        reset_door_state();
        door.ansi_enabled = FLAG_ON;
        door.direct_local_output = FLAG_ON;
        door.status_line_on = FLAG_ON;
        open_scripted_line();
        screen_set_window(1, 24);
    }
    void TearDown() override
    {
        unsetenv("WWIV_INSTANCE");
        DoorTest::TearDown();
    }

    // Runs the page to its end with a key waiting; the stage it left.
    std::string run_page(int expected_exit = 0,
                         ChainTxtOrigin chain_origin = ChainTxtOrigin::this_call)
    {
        // Queued before the page starts, because the page runs to its end within the one call
        // below.
        fake_keyboard().push_back("x");
        std::string stage;
        EXPECT_EQ(run_door([&] { show_statistics_screen(chain_origin, stage); }), expected_exit);
        return stage;
    }

    // The failure the page ended in, and the stage it left.
    std::pair<int, std::string>
    run_failing_page(ChainTxtOrigin chain_origin = ChainTxtOrigin::this_call)
    {
        // The page fills stage by reference, so declared outside the try it still holds what was
        // written before the throw. A number left at 0 means no RuntimeError came.
        std::string stage;
        int number = 0;
        try {
            show_statistics_screen(chain_origin, stage);
        } catch (const RuntimeError& failure) {
            number = failure.number;
        }
        return {number, stage};
    }
};

TEST_F(StatsScreenTest, DrawsThePageAtItsPlaces)
{
    run_page();
    // 24 rows, row r at index r - 1. The frame is 79 columns wide: its middle row has joints at 1,
    // 37 and 79 with 35 and 41 lines between them. Network names fill 15 columns from 45, however
    // the file pads them, so the @ stands at 61 in all three rows; node 40000 would come out
    // negative as a signed 16-bit number.
    const std::vector<std::string> page = {
        row_with({}),
        row_with({{23, "-=<<KESTREL BY JAX ORRIN [4.00]>>=-"}}),
        row_with({{1, "\xDA" + repeated(H, 77) + "\xBF"}}),
        row_with({{1, V},
                  {3, "Your On Kestrel's Nest BBS And your Sysop is Mara Quill Your on Node #"},
                  {79, V}}),
        row_with({{1, "\xC3" + repeated(H, 35) + "\xC2" + repeated(H, 41) + "\xB4"}}),
        row_with({{1, V},
                  {3, "Handle        =  NIGHTHAWK #1"},
                  {37, V},
                  {45, "NetWorks        Node #"},
                  {79, V}}),
        row_with({{1, V},
                  {3, "Realname      =  Mara Quill"},
                  {37, V},
                  {45, "======================"},
                  {79, V}}),
        row_with({{1, V},
                  {3, "AGE/SEX       =  34/F"},
                  {37, V},
                  {45, "WWIVnet         @1234"},
                  {79, V}}),
        row_with(
            {{1, V}, {3, "GOLD          =  1250"}, {37, V}, {45, "FIFTEEN_LETTERS @1"}, {79, V}}),
        row_with({{1, V},
                  {3, "Sec Level     =  255"},
                  {37, V},
                  {45, "ABC" + std::string(12, ' ') + " @40000"},
                  {79, V}}),
        row_with({{1, V}, {3, "Baud          =  38400/38400"}, {37, V}, {79, V}}),
        row_with({{1, V}, {3, "Screen        =  ANSI 80X25"}, {37, V}, {79, V}}),
        row_with({{1, V}, {3, "Uploads K     =  4096"}, {37, V}, {79, V}}),
        row_with({{1, V}, {3, "Downloads K   =  20480"}, {37, V}, {79, V}}),
        row_with({{1, "\xC0" + repeated(H, 35) + "\xC1" + repeated(H, 41) + "\xD9"}}),
        row_with({}),
        row_with({{1, "\xDA" + repeated(H, 77) + "\xBF"}}),
        row_with({{1, V}, {38, "Quote"}, {79, V}}),
        row_with({{1, V}, {33, "Hang up gently."}, {79, V}}),
        row_with({{1, "\xC0" + repeated(H, 77) + "\xD9"}}),
        row_with({}), // the prompt, erased
        row_with({}),
        row_with({}),
        row_with({}),
    };
    for (int row = 1; row <= 24; ++row)
        EXPECT_EQ(screen_row_text(row), page[static_cast<std::size_t>(row - 1)]) << "row " << row;
    // The erase leaves the cursor where the prompt line began.
    EXPECT_EQ(screen_cursor_row(), 21);
    EXPECT_EQ(screen_cursor_column(), 1);
    EXPECT_EQ(door.key_prompt, STATS_KEY_PROMPT);
    EXPECT_TRUE(std::filesystem::exists("STATDAT.NET"));
    EXPECT_EQ(read_file("STATDAT.NET"), "");
    EXPECT_EQ(files_open_count(), 0);
    EXPECT_FALSE(scripted_line().opened);
}

TEST_F(StatsScreenTest, ColoursFollowTheCodesAndBarsTakeTheColourLeftBefore)
{
    run_page();
    // The low four bits of an attribute are the foreground and the next three the background, so
    // the values below are all colours on black.
    const auto attribute = [](int row, int column) { return screen_cell(row, column).attribute; };
    EXPECT_EQ(attribute(3, 1), 0x01); // frame, colour code 7
    EXPECT_EQ(attribute(4, 1), 0x01); // bars drawn after the ^C7 line
    EXPECT_EQ(attribute(9, 37), 0x01);
    EXPECT_EQ(attribute(6, 3), 0x0B);   // label, code 1
    EXPECT_EQ(attribute(6, 17), 0x05);  // " = ", code 3
    EXPECT_EQ(attribute(6, 20), 0x0E);  // value, code 2
    EXPECT_EQ(attribute(12, 20), 0x0B); // A
    EXPECT_EQ(attribute(12, 21), 0x0E); // N
    EXPECT_EQ(attribute(12, 22), 0x05); // S
    EXPECT_EQ(attribute(12, 23), 0x02); // I
    EXPECT_EQ(attribute(8, 45), 0x0A);  // network name, code 9
    EXPECT_EQ(attribute(8, 61), 0x0E);  // " @", code 2
    EXPECT_EQ(attribute(18, 79), 0x05); // quote bars after the ^C3 frame
    // The rainbow starts at 10 on the first of the 33 blanks before the quote.
    EXPECT_EQ(attribute(19, 2), 0x0B);
    // The colours run from 9 to 15 and start again after seven columns: column 33 gives 9 + 5 =
    // 14, column 34 gives 15 and column 35 is back at 9.
    for (int column = 33; column <= 47; ++column)
        EXPECT_EQ(attribute(19, column), 9 + column % 7) << column;
}

TEST_F(StatsScreenTest, ACallerWithoutAnsiGetsOneLineAndNothingIsRead)
{
    // With the files gone, an attempt to read them would end in a failure instead of the one line
    // expected.
    std::filesystem::remove("CHAIN.TXT");
    std::filesystem::remove_all("data");
    door.ansi_enabled = FLAG_OFF;
    EXPECT_EQ(run_page(), "");
    EXPECT_EQ(scripted_line().sent, "I'm sorry you need Ansi to use this program");
    EXPECT_FALSE(std::filesystem::exists("STATDAT.NET"));
}

TEST_F(StatsScreenTest, FailuresNameTheStageTheyCameIn)
{
    std::filesystem::remove("CHAIN.TXT");
    EXPECT_EQ(run_failing_page(),
              std::make_pair(static_cast<int>(ERR_FILE_NOT_FOUND), std::string("2")));

    std::vector<std::string> short_chain = sample_chain_lines();
    short_chain.pop_back();
    write_file("CHAIN.TXT", crlf_lines(short_chain));
    EXPECT_EQ(run_failing_page(),
              std::make_pair(static_cast<int>(ERR_INPUT_PAST_END), std::string("2")));

    // CHAIN.TXT is made whole again so that the page gets past it; the missing networks file then
    // fails at stage 1.
    write_file("CHAIN.TXT", crlf_lines(sample_chain_lines()));
    std::filesystem::remove("data/NETWORKS.DAT");
    EXPECT_EQ(run_failing_page(),
              std::make_pair(static_cast<int>(ERR_FILE_NOT_FOUND), std::string("1")));
    EXPECT_FALSE(std::filesystem::exists("STATDAT.NET"));
}

// Beside DOOR.SYS or DORINFO1.DEF, a CHAIN.TXT is the caller's only when its
// handle or real name is the drop file's user name; another's fails as a
// missing one does.
TEST_F(StatsScreenTest, AnotherCallersChainTxtFailsAsAMissingOne)
{
    std::filesystem::remove("CHAIN.TXT");
    // The failure for a missing file is the yardstick: a refused CHAIN.TXT has to match it in both
    // number and stage.
    const std::pair<int, std::string> missing =
        run_failing_page(ChainTxtOrigin::maybe_earlier_call);
    ASSERT_EQ(missing, std::make_pair(static_cast<int>(ERR_FILE_NOT_FOUND), std::string("2")));
    write_file("CHAIN.TXT", crlf_lines(sample_chain_lines())); // NIGHTHAWK, Mara Quill

    // Letter case and blanks around the name do not count; blanks inside it do. Part of a name, a
    // longer one and an empty one are refused.
    const std::pair<std::string, bool> callers[] = {
        {"NIGHTHAWK", true},  {"nightHawk", true},  {"  Mara Quill  ", true},
        {"MARA QUILL", true}, {"Tom Alder", false}, {"NIGHT HAWK", false},
        {"Mara", false},      {"", false},          {"NIGHTHAWKS", false},
    };
    for (const auto& [user_name, used] : callers) {
        SCOPED_TRACE("[" + user_name + "]");
        // A page that succeeds ends its door, so each caller gets a fresh one. The user name is
        // set after the reset, not before it.
        start_door();
        door.user_name = user_name;
        if (used) {
            EXPECT_EQ(run_page(0, ChainTxtOrigin::maybe_earlier_call), "1");
        } else {
            EXPECT_EQ(run_failing_page(ChainTxtOrigin::maybe_earlier_call), missing);
        }
        EXPECT_EQ(std::filesystem::exists("STATDAT.NET"), used);
        EXPECT_EQ(files_open_count(), 0);
        // Removed so that the next caller's check is not met by this one's file.
        std::filesystem::remove("STATDAT.NET");
    }
    // A CHAIN.TXT of no name is nobody's.
    std::vector<std::string> nameless = sample_chain_lines();
    // With outer blanks ignored, these names would equal the empty user name below; the page must
    // still refuse them.
    nameless[1] = nameless[2] = " ";
    write_file("CHAIN.TXT", crlf_lines(nameless));
    door.user_name = "";
    EXPECT_EQ(run_failing_page(ChainTxtOrigin::maybe_earlier_call), missing);
}

TEST_F(StatsScreenTest, AMissingQuoteFileFailsAtRow16AfterThePage)
{
    std::filesystem::remove("quotes.txt");
    const auto [number, stage] = run_failing_page();
    EXPECT_EQ(number, ERR_FILE_NOT_FOUND);
    EXPECT_EQ(stage, "1");
    // The quote file is needed only after the upper box is drawn: row 15 has its bottom left
    // corner, while row 17 has nothing of the quote box yet.
    EXPECT_EQ(screen_cursor_row(), 16);
    EXPECT_EQ(screen_cursor_column(), 1);
    EXPECT_EQ(screen_row_text(15).substr(0, 1), "\xC0");
    EXPECT_EQ(screen_row_text(17), std::string(80, ' '));
}

TEST_F(StatsScreenTest, ACommaInsideAValueShiftsTheLaterItems)
{
    std::vector<std::string> lines = sample_chain_lines();
    // A comma ends an item as a line end does, so this line reads as two, Kestrel and Nest BBS,
    // and the second half lands in the sysop's place. The blank after the comma is dropped.
    lines[21] = "Kestrel, Nest BBS";
    write_file("CHAIN.TXT", crlf_lines(lines));
    run_page();
    const std::string top = "Your On Kestrel And your Sysop is Nest BBS Your on Node # ";
    EXPECT_EQ(text_at(4, 3, top.size()), top);
    EXPECT_EQ(text_at(13, 3, 21), "Uploads K     =  120 ");
}

TEST_F(StatsScreenTest, TheNodeIsShownAsTheEnvironmentHoldsIt)
{
    setenv("WWIV_INSTANCE", "3 ", 1);
    run_page();
    EXPECT_EQ(text_at(4, 64, 16), "on Node #3     \xB3");
}

TEST_F(StatsScreenTest, OnlyAnsiItemOneShowsTheWord)
{
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the 1 and the A would become part of the escape instead of text after the byte 3.
    EXPECT_EQ(screen_value("1"), "\x03"
                                 "1A\x03"
                                 "2N\x03"
                                 "3S\x03"
                                 "5I\x03"
                                 "2");
    for (const char* other : {"0", "2", "", " 1", "-1"})
        EXPECT_EQ(screen_value(other), other);

    std::vector<std::string> lines = sample_chain_lines();
    lines[13] = "";
    write_file("CHAIN.TXT", crlf_lines(lines));
    run_page();
    EXPECT_EQ(text_at(12, 3, 24), "Screen        =   80X25 ");
}

// Drawn after the fields, the divider and the networks column win where a
// long value reaches them.
TEST_F(StatsScreenTest, ALongValueMeetsTheDividerAndTheNetworksColumn)
{
    std::vector<std::string> lines = sample_chain_lines();
    lines[1] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    write_file("CHAIN.TXT", crlf_lines(lines));
    run_page();
    // 36 characters from column 20 would reach column 55. The first 25, A to Y, fill columns 20 to
    // 44; from 45 on the networks heading is drawn over the rest, and its blanks hide 7, 8 and 9
    // at columns 53 to 55.
    EXPECT_EQ(screen_row_text(6), row_with({{1, V},
                                            {3, "Handle        =  ABCDEFGHIJKLMNOPQRSTUVWXY"},
                                            {45, "NetWorks        Node #"},
                                            {79, V}}));
}

TEST_F(StatsScreenTest, QuotesTooLongToCentreStayInTheirBox)
{
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    const std::string long_quote = letters + letters + letters + letters; // 104
    write_file("quotes.txt", long_quote + "\r\n");
    run_page();
    // The quote starts at column 1, so the left bar covers its first character and the right bar
    // its 79th. Index 79 is the 80th character, which stays visible in column 80 beyond the bar;
    // nothing of the rest shows.
    EXPECT_EQ(screen_row_text(19), V + long_quote.substr(1, 77) + V + long_quote.substr(79, 1));
    EXPECT_EQ(screen_row_text(20), row_with({{1, "\xC0" + repeated(H, 77) + "\xD9"}}));

    // 81 characters start at column 1 too; the last one wraps and the frame
    // below covers it.
    write_file("quotes.txt", long_quote.substr(0, 81) + "\r\n");
    run_page();
    EXPECT_EQ(screen_row_text(19), V + long_quote.substr(1, 77) + V + long_quote.substr(79, 1));
    EXPECT_EQ(screen_row_text(20), row_with({{1, "\xC0" + repeated(H, 77) + "\xD9"}}));
}

} // namespace
