/*
 * Checks the colour, locate and clear-screen output on both sides of the door: the bytes sent on a
 * scripted line and the cells and cursor of the local screen model. The tests set the door's flags
 * and local output method first, then open the line or run locally, call one operation and compare
 * both sides. Cases that share a test reset the door state between them, because the sent bytes
 * are compared whole.
 */
#include "kestrel/veldcom/ansi.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/output.h"
#include "support/control_codes.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"

#include <string>

using namespace kestrel;

namespace {

class AnsiTest : public DoorTest {};

TEST_F(AnsiTest, ColourSequenceForEachKindOfPair)
{
    struct Case {
        std::int16_t foreground;
        std::int16_t background;
        std::string sequence;
    };
    // The foreground number splits into 16 for blink, 8 for bright and a base colour: 28 is 16 + 8
    // + 4, giving 5, 1 and 31. PC and ANSI numbers swap red and blue, so PC 4 is ANSI 1 and PC
    // background 1 is 44. Grey on black, black on black and black on grey have short forms of
    // their own.
    const Case cases[] = {
        {11, 0, ESC + "[0;1;36;40m"},
        {28, 0, ESC + "[0;1;5;31;40m"},
        {7, 1, ESC + "[0;37;44m"}, // grey on blue is not the plain reset
        {8, 0, ESC + "[0;1;30;40m"},
        {7, 0, ESC + "[0m"},
        {0, 0, ESC + "[0;8m"},
        {0, 7, ESC + "[0;7m"},
        {15, 0, ESC + "[0;1;37;40m"},
        {31, 0, ESC + "[0;1;5;37;40m"},
        {16, 0, ESC + "[0;5;30;40m"},
        {23, 7, ESC + "[0;5;37;47m"},
        {6, 6, ESC + "[0;33;43m"},
        {15, 7, ESC + "[0;1;37;47m"},
        // Out of range: nothing, so the caller's colour stays as it was.
        {32, 0, ""},
        {3, 8, ""},
        {7, 8, ""},
        {-1, 0, ""},
        {7, -1, ""},
        {-32768, 32767, ""},
    };
    door.ansi_enabled = FLAG_ON;
    for (const Case& c : cases)
        EXPECT_EQ(ansi_colour_sequence(c.foreground, c.background), c.sequence)
            << c.foreground << "," << c.background;
    // With ANSI off the same pairs, valid or not, must all give an empty string.
    door.ansi_enabled = FLAG_OFF;
    for (const Case& c : cases)
        EXPECT_EQ(ansi_colour_sequence(c.foreground, c.background), "")
            << c.foreground << "," << c.background;
}

TEST_F(AnsiTest, LocateMovesBothSidesWithOrWithoutAnsi)
{
    for (LocalOutput method : {LocalOutput::direct, LocalOutput::console}) {
        for (Flag ansi : {FLAG_ON, FLAG_OFF}) {
            SCOPED_TRACE(std::string(local_output_name(method)) + (ansi ? ", ANSI" : ", no ANSI"));
            reset_door_state();
            door.ansi_enabled = ansi;
            use_local_output(method);
            open_scripted_line();
            door_locate(5, 10);
            // One expectation serves both flags: the sequence goes out even with ANSI off, unlike
            // the colour sequences above.
            EXPECT_EQ(scripted_line().sent, ESC + "[5;10H");
            EXPECT_EQ(screen_cursor_row(), 5);
            EXPECT_EQ(screen_cursor_column(), 10);
        }
    }
}

// Rows 1-24 hold their row number's letter, row 25 the status line.
void fill_screen_with_status_line()
{
    // Row 1 starts with A and row 24 with X, so a scroll shows as letters that moved up.
    for (int row = 1; row < SCREEN_ROWS; ++row)
        screen_put_cells(row, 1, std::string(1, static_cast<char>('A' + row - 1)));
    screen_put_cells(SCREEN_ROWS, 1, "status");
}

TEST_F(AnsiTest, LocateToRow25ScrollsThePrintWindowUnderTheStatusLine)
{
    // A row below the screen is row 25 locally; the caller gets it as asked.
    for (std::int16_t row : {25, 26, 32767}) {
        SCOPED_TRACE(row);
        reset_door_state();
        door.direct_local_output = FLAG_ON;
        open_scripted_line();
        door.status_line_on = FLAG_ON;
        // The window ends at row 24, which keeps row 25 out of any scroll.
        screen_set_window(1, 24);
        fill_screen_with_status_line();

        door_locate(row, 10);

        EXPECT_EQ(scripted_line().sent, ESC + "[" + std::to_string(row) + ";10H");
        // The local side scrolls the window up by one instead of entering row 25: A is gone, B is
        // in row 1, X in row 23, and the cursor stands on the blank row 24.
        EXPECT_EQ(screen_cursor_row(), 24);
        EXPECT_EQ(screen_cursor_column(), 10);
        EXPECT_EQ(screen_cell(1, 1).glyph, 'B');
        EXPECT_EQ(screen_cell(23, 1).glyph, 'X');
        EXPECT_EQ(screen_row_text(24), std::string(80, ' '));
        // Printing shows that the cursor is really usable there: column 10 is index 9 of the row
        // text, and the status line stays.
        door_print("XY");
        EXPECT_EQ(screen_row_text(24).substr(9, 2), "XY");
        EXPECT_EQ(screen_row_text(25).substr(0, 6), "status");
    }
}

TEST_F(AnsiTest, LocateToRow25WithoutTheStatusLineGoesThere)
{
    door.direct_local_output = FLAG_ON;
    open_scripted_line();
    fill_screen_with_status_line();
    // No window was set in this test, so row 25 is reached directly and nothing scrolls: A stays
    // in row 1.
    door_locate(25, 10);
    EXPECT_EQ(screen_cursor_row(), 25);
    EXPECT_EQ(screen_cursor_column(), 10);
    EXPECT_EQ(screen_cell(1, 1).glyph, 'A');
}

TEST_F(AnsiTest, ClearScreenOnBothSides)
{
    struct Case {
        LocalOutput method;
        Flag ansi;
        bool on_line;
        bool status_line;
        std::string caller;
    };
    // A caller with ANSI gets an erase and then a cursor home, one without gets a form feed, and a
    // local run sends nothing.
    const Case cases[] = {
        {LocalOutput::direct, FLAG_ON, true, false, ESC + "[2J" + ESC + "[H"},
        {LocalOutput::direct, FLAG_OFF, true, false, "\x0c"},
        {LocalOutput::direct, FLAG_ON, false, false, ""},
        {LocalOutput::direct, FLAG_OFF, false, false, ""},
        {LocalOutput::direct, FLAG_ON, true, true, ESC + "[2J" + ESC + "[H"},
        {LocalOutput::console, FLAG_ON, true, false, ESC + "[2J" + ESC + "[H"},
        {LocalOutput::console, FLAG_OFF, true, false, "\x0c"},
        {LocalOutput::console, FLAG_ON, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(local_output_name(c.method)) + (c.ansi ? ", ANSI" : ", no ANSI") +
                     (c.on_line ? ", on a line" : ", local") +
                     (c.status_line ? ", status line" : ""));
        reset_door_state();
        door.ansi_enabled = c.ansi;
        use_local_output(c.method);
        if (c.on_line)
            open_scripted_line();
        else
            run_locally();
        if (c.status_line) {
            door.status_line_on = FLAG_ON;
            screen_set_window(1, 24);
        }
        // Row 25 gets its text in every case, so the check below can tell a kept status line from
        // an erased row.
        fill_screen_with_status_line();
        // The cursor starts away from the corner, so finding it at 1,1 proves that the clear moved
        // it.
        screen_move_cursor(12, 40);

        door_cls();

        EXPECT_EQ(scripted_line().sent, c.caller);
        for (int row = 1; row < SCREEN_ROWS; ++row)
            EXPECT_EQ(screen_row_text(row), std::string(80, ' ')) << row;
        EXPECT_EQ(screen_row_text(SCREEN_ROWS).substr(0, 6), c.status_line ? "status" : "      ");
        EXPECT_EQ(screen_cursor_row(), 1);
        EXPECT_EQ(screen_cursor_column(), 1);
    }
}

TEST_F(AnsiTest, ClearScreenDoesNothingOnceTheCarrierIsGone)
{
    door.ansi_enabled = FLAG_ON;
    door.direct_local_output = FLAG_ON;
    open_scripted_line();
    fill_screen_with_status_line();
    // The carrier drops only after the screen is filled, so the A still in row 1 shows that the
    // local side was not cleared either.
    scripted_line().carrier = false;
    EXPECT_EQ(run_door([] { door_cls(); }), 0);
    EXPECT_EQ(scripted_line().sent, "");
    EXPECT_EQ(screen_cell(1, 1).glyph, 'A');
}

} // namespace
