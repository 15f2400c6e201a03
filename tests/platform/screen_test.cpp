/*
 * Drives the 80 by 25 local screen through its writing, colour, window and cursor calls and reads
 * the result back from its cells and state. Text goes in at the cursor, in the current colour, and
 * scrolls only the rows of the current window, while screen_put_cells places cells directly and
 * leaves the cursor alone. Rows and columns count from 1. The cases count on starting from the
 * power-on state that the first test spells out.
 */
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/screen.h"
#include "support/door_test.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class ScreenTest : public DoorTest {};

void expect_cursor(int row, int column)
{
    EXPECT_EQ(screen_cursor_row(), row);
    EXPECT_EQ(screen_cursor_column(), column);
}

std::string row_start(int row, std::size_t length)
{
    return screen_row_text(row).substr(0, length);
}

// Gives row 1 all 'a', row 2 all 'b' and so on to 'y' in row 25, so that after a scroll a row's
// letter tells which row it came from.
void fill_rows_with_their_letter()
{
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        screen_put_cells(row, 1, std::string(SCREEN_COLUMNS, static_cast<char>('a' + row - 1)));
}

TEST_F(ScreenTest, ResetGivesThePowerOnScreen)
{
    // Colour, text, bell, window and cursor visibility are all moved off their defaults first, so
    // a field that the reset forgot would show.
    screen_set_colour(14, 1);
    screen_write("dirty\a");
    screen_set_window(2, 10);
    screen_show_cursor(false);

    screen_reset();

    const LocalScreen& screen = local_screen();
    for (const ScreenCell& cell : screen.cells)
        ASSERT_EQ(cell, (ScreenCell{' ', 0x07}));
    expect_cursor(1, 1);
    EXPECT_TRUE(screen.cursor_shown);
    EXPECT_EQ(screen.foreground, 7);
    EXPECT_EQ(screen.background, 0);
    EXPECT_EQ(screen.window_top, 1);
    EXPECT_EQ(screen.window_bottom, 25);
    EXPECT_EQ(screen.bells, 0u);
}

TEST_F(ScreenTest, TextWrapsAfterColumn80)
{
    screen_move_cursor(3, 79);
    // The wrap happens as soon as column 80 is filled: Y lands there, the cursor goes to column 1
    // of row 4, and Z follows.
    screen_write("XYZ");
    EXPECT_EQ(screen_cell(3, 79).glyph, 'X');
    EXPECT_EQ(screen_cell(3, 80).glyph, 'Y');
    EXPECT_EQ(screen_cell(4, 1).glyph, 'Z');
    expect_cursor(4, 2);
}

TEST_F(ScreenTest, PastTheLastWindowRowTheWindowScrollsAndRowsBelowStay)
{
    fill_rows_with_their_letter();
    screen_set_window(1, 24);
    screen_move_cursor(24, 80);
    screen_set_colour(15, 1);

    // The character is drawn at row 24, column 80 and the wrap then scrolls the window, which is
    // why it is found in row 23. Its attribute is background 1 times 16 plus foreground 15, or
    // 0x1F.
    screen_write("!");

    EXPECT_EQ(row_start(1, 3), "bbb");
    EXPECT_EQ(row_start(23, 3), "xxx");
    EXPECT_EQ(screen_cell(23, 80), (ScreenCell{'!', 0x1F}));
    // The row scrolled in is blank grey on black whatever the colour.
    EXPECT_EQ(screen_row_text(24), std::string(80, ' '));
    EXPECT_EQ(screen_cell(24, 1).attribute, 0x07);
    EXPECT_EQ(row_start(25, 3), "yyy");
    expect_cursor(24, 1);
}

TEST_F(ScreenTest, ScrollingKeepsRowsAboveAWindow)
{
    fill_rows_with_their_letter();
    screen_set_window(5, 10);
    screen_move_cursor(10, 3);
    screen_newline();
    EXPECT_EQ(row_start(4, 1), "d");
    // Row 5 held 'e', which is scrolled away; rows 6 to 10 move up by one and row 10 becomes
    // blank. Rows 4 and 11, just outside the window, keep their letters.
    EXPECT_EQ(row_start(5, 1), "f");
    EXPECT_EQ(row_start(9, 1), "j");
    EXPECT_EQ(row_start(10, 1), " ");
    EXPECT_EQ(row_start(11, 1), "k");
    expect_cursor(10, 1);
}

TEST_F(ScreenTest, LastCellOfTheScreenScrollsTheFullWindow)
{
    fill_rows_with_their_letter();
    screen_move_cursor(25, 80);
    // Filling the last cell scrolls at once, without waiting for another character.
    screen_write("*");
    EXPECT_EQ(row_start(1, 1), "b");
    EXPECT_EQ(screen_cell(24, 80).glyph, '*');
    EXPECT_EQ(screen_row_text(25), std::string(80, ' '));
    expect_cursor(25, 1);
}

struct ControlCase {
    const char* name;
    int row, column;
    std::string bytes;
    int want_row, want_column;
};

TEST_F(ScreenTest, ControlBytesMoveTheCursor)
{
    // Tab stops lie at columns 1, 9, 17 and so on, so a tab from column 1 or 8 goes to 9, and one
    // from 9 goes on to 17. From 75 no stop is left in the row, and the cursor goes to the start
    // of the next.
    const ControlCase cases[] = {
        {"CR", 5, 40, "\r", 5, 1},
        {"LF keeps the column", 5, 40, "\n", 6, 40},
        {"BS", 5, 40, "\b", 5, 39},
        {"BS stops at column 1", 5, 1, "\b\b", 5, 1},
        {"TAB from 1", 5, 1, "\t", 5, 9},
        {"TAB from 8", 5, 8, "\t", 5, 9},
        {"TAB from a stop", 5, 9, "\t", 5, 17},
        {"TAB past the last stop", 5, 75, "\t", 6, 1},
        {"BEL", 5, 40, "\a", 5, 40},
        {"line end", 5, 40, "\r\n", 6, 1},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        screen_reset();
        screen_move_cursor(c.row, c.column);
        screen_write(c.bytes);
        expect_cursor(c.want_row, c.want_column);
        // The row must still be blank: these bytes act on the cursor or the bell and draw nothing,
        // and the backspace does not erase.
        EXPECT_EQ(screen_row_text(c.row), std::string(80, ' '));
    }
}

TEST_F(ScreenTest, BellCountsRings)
{
    screen_write("\a\a");
    screen_ring_bell();
    EXPECT_EQ(local_screen().bells, 3u);
}

TEST_F(ScreenTest, OtherControlBytesAreDrawnAsGlyphs)
{
    // The length 5 keeps the leading NUL, which would otherwise end the string before its first
    // byte.
    const std::string bytes("\x00\x01\x0c\x1b\x7f", 5);
    screen_write(bytes);
    EXPECT_EQ(row_start(1, 5), bytes);
    expect_cursor(1, 6);
}

TEST_F(ScreenTest, PutCellsNeitherMovesTheCursorNorScrolls)
{
    screen_move_cursor(10, 10);
    screen_set_colour(14, 1);
    screen_put_cells(25, 78, "abcdef");
    // Columns 78 to 80 take "abc" and the rest is cut off, neither wrapped nor scrolled. The
    // offset 77 is column 78 counted from 0.
    EXPECT_EQ(screen_row_text(25).substr(77), "abc");
    EXPECT_EQ(screen_cell(25, 80), (ScreenCell{'c', 0x1E}));
    EXPECT_EQ(screen_row_text(24), std::string(80, ' '));
    expect_cursor(10, 10);
    // Control bytes are cells here too.
    screen_put_cells(1, 1, "\r\n");
    EXPECT_EQ(row_start(1, 2), "\r\n");
}

TEST_F(ScreenTest, ColoursMakeAttributes)
{
    struct Case {
        int foreground, background;
        std::uint8_t attribute;
    };
    // The low four bits hold the foreground modulo 16, the next three the background, and a
    // foreground of 16 or more sets the top bit. For 28 on 0 that is 12 plus 0x80, giving 0x8C;
    // for 23 on 4 it is 7 plus 0x40 plus 0x80, giving 0xC7.
    const Case cases[] = {
        {7, 0, 0x07},  {15, 1, 0x1F}, {0, 7, 0x70},  {14, 6, 0x6E},
        {16, 0, 0x80}, {28, 0, 0x8C}, {31, 7, 0xFF}, {23, 4, 0xC7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.foreground << " on " << c.background);
        EXPECT_EQ(screen_attribute(c.foreground, c.background), c.attribute);
        screen_set_colour(c.foreground, c.background);
        screen_move_cursor(1, 1);
        screen_write("x");
        EXPECT_EQ(screen_cell(1, 1).attribute, c.attribute);
    }
}

TEST_F(ScreenTest, ColourTheAdapterLacksIsAnIllegalFunctionCall)
{
    // Each pair is one step outside the accepted ranges, 0 to 31 for the foreground and 0 to 7 for
    // the background.
    for (auto [foreground, background] : {std::pair{32, 0}, {-1, 0}, {7, 8}, {7, -1}}) {
        try {
            screen_set_colour(foreground, background);
            ADD_FAILURE() << foreground << " on " << background << " accepted";
        } catch (const RuntimeError& failure) {
            EXPECT_EQ(failure.number, ERR_ILLEGAL_FUNCTION_CALL);
        }
    }
    // A refused colour leaves the current one in force.
    EXPECT_EQ(local_screen().foreground, 7);
}

TEST_F(ScreenTest, ClearScreenBlanksInGreyOnBlackAndHomes)
{
    fill_rows_with_their_letter();
    screen_set_colour(14, 1);
    screen_set_window(1, 24);
    screen_move_cursor(12, 12);
    screen_clear();
    // The whole screen is blanked, row 25 included, although the window ends at row 24. The
    // current colour is kept for later text but not used for the blanks.
    for (const ScreenCell& cell : local_screen().cells)
        ASSERT_EQ(cell, (ScreenCell{' ', 0x07}));
    expect_cursor(1, 1);
    EXPECT_EQ(local_screen().foreground, 14);
}

TEST_F(ScreenTest, ClearWindowLeavesTheRestAndGoesToTheWindowTop)
{
    fill_rows_with_their_letter();
    screen_set_window(3, 24);
    screen_move_cursor(12, 12);
    screen_clear_window();
    EXPECT_EQ(row_start(2, 1), "b");
    EXPECT_EQ(screen_row_text(3), std::string(80, ' '));
    EXPECT_EQ(screen_row_text(24), std::string(80, ' '));
    EXPECT_EQ(row_start(25, 1), "y");
    // The cursor goes to the top row of the window, not to row 1 of the screen.
    expect_cursor(3, 1);
}

TEST_F(ScreenTest, CursorMovesAreClampedToTheScreen)
{
    screen_move_cursor(0, -5);
    expect_cursor(1, 1);
    screen_move_cursor(26, 81);
    expect_cursor(25, 80);
    screen_move_cursor(7, 33);
    expect_cursor(7, 33);
}

TEST_F(ScreenTest, CursorCanBeHiddenAndShown)
{
    screen_show_cursor(false);
    EXPECT_FALSE(local_screen().cursor_shown);
    screen_show_cursor(true);
    EXPECT_TRUE(local_screen().cursor_shown);
}

TEST_F(ScreenTest, WindowOutsideTheScreenIsRefused)
{
    // The three ways to be wrong: a top above row 1, a bottom below row 25, and a top below the
    // bottom. A window of a single row is accepted, as the call after the loop shows.
    for (auto [top, bottom] : {std::pair{0, 24}, {1, 26}, {10, 9}}) {
        EXPECT_THROW(screen_set_window(top, bottom), RuntimeError) << top << "-" << bottom;
    }
    screen_set_window(25, 25);
    EXPECT_EQ(local_screen().window_top, 25);
}

} // namespace
