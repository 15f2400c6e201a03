/*
 * Feeds ANSI text to the console device and reads the result back from the local screen model: its
 * cells, cursor, colours and bell count. The device keeps state between writes, namely the colour,
 * the saved cursor place and a sequence not yet finished. The fixture therefore resets it before
 * and after each test, and the table tests reset both screen and device before each case.
 */
#include "kestrel/platform/internal/cons_device.h"
#include "kestrel/platform/internal/screen.h"
#include "support/door_test.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class ConsDeviceTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        cons_reset();
    }
    void TearDown() override
    {
        cons_reset();
        DoorTest::TearDown();
    }
};

void fill_screen(char glyph)
{
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        screen_put_cells(row, 1, std::string(SCREEN_COLUMNS, glyph));
}

struct CursorCase {
    const char* bytes;
    int row, column;
};

TEST_F(ConsDeviceTest, CursorSequences)
{
    // A missing or zero parameter counts as 1, so ESC[;5H goes to row 1, column 5, and ESC[0A goes
    // up one row. Moves stop at the edges: from row 10, 20 up ends at row 1 and 40 down at row 25.
    // The last case holds sequences that must leave the cursor alone.
    const CursorCase cases[] = {
        {"\x1b[10;20H", 10, 20},
        {"\x1b[5;7f", 5, 7},
        {"\x1b[10;20H\x1b[H", 1, 1},
        {"\x1b[;5H", 1, 5},
        {"\x1b[7H", 7, 1},
        {"\x1b[0;0H", 1, 1},
        {"\x1b[99;99H", 25, 80},
        {"\x1b[10;10H\x1b[3A", 7, 10},
        {"\x1b[10;10H\x1b[A", 9, 10},
        {"\x1b[10;10H\x1b[0A", 9, 10},
        {"\x1b[10;10H\x1b[20A", 1, 10},
        {"\x1b[10;10H\x1b[4B", 14, 10},
        {"\x1b[10;10H\x1b[40B", 25, 10},
        {"\x1b[10;10H\x1b[5C", 10, 15},
        {"\x1b[10;10H\x1b[99C", 10, 80},
        {"\x1b[10;10H\x1b[5D", 10, 5},
        {"\x1b[10;10H\x1b[D", 10, 9},
        {"\x1b[10;10H\x1b[99D", 10, 1},
        {"\x1b[5;6H\x1b[s\x1b[20;30H\x1b[u", 5, 6},
        {"\x1b[20;30H\x1b[u", 1, 1},
        {"\x1b[10;10H\x1b[?25l\x1b[6n\x1b[=7h", 10, 10},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        screen_reset();
        // Without this the place saved by one case would still be there for the next, which
        // restores without saving and expects the home position.
        cons_reset();
        cons_write(c.bytes);
        EXPECT_EQ(screen_cursor_row(), c.row);
        EXPECT_EQ(screen_cursor_column(), c.column);
        EXPECT_EQ(screen_row_text(c.row), std::string(80, ' ')) << "a sequence left text";
    }
}

struct ColourCase {
    const char* bytes;
    int foreground, background;
};

TEST_F(ConsDeviceTest, SelectGraphicRenditionInPcColours)
{
    // ANSI and the PC number the colours differently: red is 31 in ANSI but 4 on the PC, blue is
    // 34 but 1. Bold adds 8 and blink 16 to the foreground, so 1;5;31 gives 4 + 8 + 16 = 28.
    const ColourCase cases[] = {
        {"\x1b[1;33;44m", 14, 1},
        {"\x1b[31;42m", 4, 2},
        {"\x1b[34;46m", 1, 3},
        {"\x1b[36;41m", 3, 4},
        {"\x1b[0;1;5;31;40m", 28, 0},
        {"\x1b[0;5;37;40m", 23, 0},
        {"\x1b[0;1;5;37;40m", 31, 0},
        {"\x1b[1;33;44m\x1b[0m", 7, 0},
        {"\x1b[1;33;44m\x1b[m", 7, 0},
        {"\x1b[1m\x1b[32m", 10, 0}, // bold stays for later sequences
        {"\x1b[0;7m", 0, 7},
        {"\x1b[0;8m", 0, 0},
        {"\x1b[01;35m", 13, 0},
        {"\x1b[0;37;44m", 7, 1},
        {"\x1b[0;1;37;40m\x1b[22;99m", 15, 0}, // unknown renditions do nothing
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        screen_reset();
        cons_reset();
        cons_write(c.bytes);
        EXPECT_EQ(local_screen().foreground, c.foreground);
        EXPECT_EQ(local_screen().background, c.background);
    }
}

TEST_F(ConsDeviceTest, TextIsDrawnInTheColourSet)
{
    cons_write("\x1b[0;1;33;44mHi\x1b[0m!");
    // The attribute holds the background in its high four bits and the foreground in the low ones:
    // yellow 14 on blue 1 is 1 * 16 + 14 = 0x1E.
    EXPECT_EQ(screen_cell(1, 1), (ScreenCell{'H', 0x1E}));
    EXPECT_EQ(screen_cell(1, 2), (ScreenCell{'i', 0x1E}));
    EXPECT_EQ(screen_cell(1, 3), (ScreenCell{'!', 0x07}));
}

TEST_F(ConsDeviceTest, EraseDisplayOnlyFor2J)
{
    for (const char* ignored : {"\x1b[J", "\x1b[0J", "\x1b[1J", "\x1b[?2J"}) {
        fill_screen('x');
        screen_move_cursor(5, 5);
        cons_write(ignored);
        EXPECT_EQ(screen_row_text(1), std::string(80, 'x'))
            << testing::PrintToString(std::string(ignored));
        EXPECT_EQ(screen_cursor_row(), 5);
    }
    // A colour other than the default is set first, to show that the clear fills with 0x07 and not
    // with the current colour.
    screen_set_colour(14, 1);
    cons_write("\x1b[2J");
    for (const ScreenCell& cell : local_screen().cells)
        ASSERT_EQ(cell, (ScreenCell{' ', 0x07}));
    EXPECT_EQ(screen_cursor_row(), 1);
    EXPECT_EQ(screen_cursor_column(), 1);
}

TEST_F(ConsDeviceTest, FormFeedClearsTheScreen)
{
    fill_screen('x');
    screen_move_cursor(5, 5);
    // The text is in two literals because A is a hex digit and would otherwise be read as part of
    // the \x0c escape.
    cons_write("\x0c"
               "A");
    EXPECT_EQ(screen_row_text(1), "A" + std::string(79, ' '));
    EXPECT_EQ(screen_row_text(5), std::string(80, ' '));
}

TEST_F(ConsDeviceTest, EraseLineFromTheCursorInTheCurrentColour)
{
    fill_screen('x');
    cons_write("\x1b[3;5H\x1b[0;37;44m\x1b[K");
    // Columns 1 to 4 stay, and the 76 cells from the cursor at column 5 to column 80 are erased.
    EXPECT_EQ(screen_row_text(3), "xxxx" + std::string(76, ' '));
    EXPECT_EQ(screen_cell(3, 80), (ScreenCell{' ', 0x17}));
    EXPECT_EQ(screen_row_text(4), std::string(80, 'x'));
    EXPECT_EQ(screen_cursor_row(), 3);
    EXPECT_EQ(screen_cursor_column(), 5);
    // At the last row too nothing scrolls.
    cons_write("\x1b[25;1H\x1b[K");
    EXPECT_EQ(screen_row_text(24), std::string(80, 'x'));
    EXPECT_EQ(screen_row_text(25), std::string(80, ' '));
}

TEST_F(ConsDeviceTest, ControlBytesAreThoseOfTheScreen)
{
    cons_write("\x1b[5;20HAB\bC\rD\tE\nF\a");
    // A and B land in columns 20 and 21, the backspace lets C replace B, and the carriage return
    // puts D in column 1. The tab goes on to column 9 for E. The line feed keeps column 10, where
    // F is then found on row 6.
    EXPECT_EQ(screen_row_text(5).substr(0, 22),
              "D" + std::string(7, ' ') + "E" + std::string(10, ' ') + "AC ");
    EXPECT_EQ(screen_cell(6, 10).glyph, 'F');
    EXPECT_EQ(local_screen().bells, 1u);
}

TEST_F(ConsDeviceTest, EveryOtherByteIsText)
{
    // The length is given because the text begins with a NUL. ESC followed by x starts no
    // sequence, so both are drawn.
    cons_write(std::string("\x00\x01\x1bx\x7f\xc9", 6));
    EXPECT_EQ(screen_row_text(1).substr(0, 6), std::string("\x00\x01\x1bx\x7f\xc9", 6));
}

TEST_F(ConsDeviceTest, ControlByteBreaksOffASequence)
{
    // Had the sequence lived on past the carriage return, the A would have ended it as a cursor-up
    // and not been drawn.
    cons_write("\x1b[12\rAB");
    EXPECT_EQ(screen_row_text(1).substr(0, 2), "AB");
    EXPECT_EQ(local_screen().foreground, 7);
}

TEST_F(ConsDeviceTest, SequenceSplitAcrossWritesCarriesOver)
{
    for (const char* piece : {"ab\x1b", "[1", "0;2", "0", "H", "\x1b[1;", "31m", "c"})
        cons_write(piece);
    EXPECT_EQ(screen_row_text(1).substr(0, 3), "ab ");
    EXPECT_EQ(screen_cell(10, 20), (ScreenCell{'c', 0x0C}));
}

TEST_F(ConsDeviceTest, OverlongSequenceIsSwallowedWhole)
{
    // Neither the surplus digits nor the final H may show up as text or move the cursor, so Z
    // lands in the first cell.
    cons_write("\x1b[" + std::string(100, '1') + "HZ");
    EXPECT_EQ(screen_cell(1, 1).glyph, 'Z');
}

TEST_F(ConsDeviceTest, ResetForgetsColourSavedPlaceAndHalfASequence)
{
    cons_write("\x1b[1;5;31m\x1b[5;5H\x1b[s\x1b[2");
    cons_reset();
    // With the half sequence forgotten, J is a letter and not the end of ESC[2J. It lands at 5,5
    // because the reset leaves the screen's cursor where it was. Green comes out as 2, not 2 + 8 +
    // 16 = 26, and the restore goes home because no place is saved any more.
    cons_write("J\x1b[32m\x1b[u");
    EXPECT_EQ(screen_cell(5, 5).glyph, 'J');
    EXPECT_EQ(local_screen().foreground, 2);
    EXPECT_EQ(screen_cursor_row(), 1);
    EXPECT_EQ(screen_cursor_column(), 1);
}

} // namespace
