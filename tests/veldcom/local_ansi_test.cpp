/*
 * Prints lines through local_ansi_print from a table of cases and checks the cells and the cursor
 * they leave on the screen. One test walks the table: for each case it resets the door state, sets
 * up the status line if asked, runs the case's own preparation, prints the lines in order and only
 * then compares. Colour, cursor and saved position carry from line to line within a case, and the
 * reset keeps them from reaching the next case.
 */
#include "kestrel/veldcom/internal/local_ansi.h"
#include "kestrel/veldcom/local_ansi.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/screen.h"
#include "support/door_test.h"

#include <string>
#include <vector>

using namespace kestrel;

namespace {

// Negative, so it cannot be mistaken for an attribute byte, which runs from 0 to 0xFF.
constexpr int ANY_ATTRIBUTE = -1;

// Glyphs expected from a place on, all in one attribute (or any).
struct CellRun {
    // Rows and columns count from 1. A run never moves on to the next row, so its last glyph must
    // lie at column 80 or before.
    int row;
    int column;
    std::string glyphs;
    int attribute = ANY_ATTRIBUTE;
};

struct AnsiCase {
    const char* name;
    // When set, row 25 holds a status text below the print window, and the case also checks that
    // the text survives.
    bool status_line;
    // May be null. It runs after the reset and the status line set-up, so what it puts on the
    // screen or into the ANSI state is still there for the first line.
    void (*prepare)();
    // Each entry is one print call that also ends its line: two plain entries starting on row 1
    // leave the cursor on row 3.
    std::vector<std::string> lines;
    // Compared after the last line end, so any scroll has already moved them: an X printed on row
    // 25 is expected on row 24.
    std::vector<CellRun> cells;
    int cursor_row;
    int cursor_column;
};

const std::string STATUS_TEXT = "STATUS";
const std::string HASHES(80, '#');
// Also cut to length to pad a row: "ab" + BLANKS.substr(2) is exactly 80 columns, which proves
// that nothing else was written there.
const std::string BLANKS(80, ' ');

// Fills the row without moving the cursor: the J case fills row 1, prints three lines and still
// expects to end on row 4.
void fill_row(int row)
{
    screen_put_cells(row, 1, HASHES);
}

// Sequences are written as "\x1b[" and the rest; a hex escape never runs on
// into the text behind it.
// clang-format off
const std::vector<AnsiCase> CASES = {
    // Text and its line end
    {"text and control bytes as the screen shows them", false, nullptr,
     {"a\x03" "b\x01\x1b" "c\ty"}, {{1, 1, "a\x03" "b\x01\x1b" "c  y", 0x07}}, 2, 1},
    {"a line ending in a sequence still gets its line end", false, nullptr,
     {"ab\x1b[1m", "c"}, {{1, 1, "ab", 0x07}, {2, 1, "c", 0x08}}, 3, 1},
    {"an unfinished sequence is dropped at the end of the line", false, nullptr,
     {"ab\x1b[1;3", "c"}, {{1, 1, "ab" + BLANKS.substr(2), 0x07}, {2, 1, "c", 0x07}}, 3, 1},
    {"an unlisted final letter runs on to the next listed one", false, nullptr,
     {"\x1b[6nHello"}, {{6, 1, "ello"}}, 7, 1},
    {"?7h and p are removed", false, nullptr,
     {"a\x1b[?7hb\x1b[65;66pc"}, {{1, 1, "abc "}}, 2, 1},

    // Colours
    {"1;33;44 is yellow on blue", false, nullptr, {"\x1b[1;33;44mX"}, {{1, 1, "X", 0x1E}}, 2, 1},
    {"01 is not 1", false, nullptr, {"\x1b[01;33mX"}, {{1, 1, "X", 0x06}}, 2, 1},
    {"1 alone at start is dark grey on black", false, nullptr, {"\x1b[1mX"},
     {{1, 1, "X", 0x08}}, 2, 1},
    {"7 is black on grey, 1;7 dark grey on grey", false, nullptr,
     {"\x1b[7mX", "\x1b[1;7mY"}, {{1, 1, "X", 0x70}, {2, 1, "Y", 0x78}}, 3, 1},
    {"0 resets colour, bright and blink", false, nullptr,
     {"\x1b[1;5;31;42mX\x1b[0mY"}, {{1, 1, "X", 0xAC}, {1, 2, "Y", 0x07}}, 2, 1},
    {"texts outside the list do nothing", false, nullptr,
     {"\x1b[1;31m", "\x1b[00;22;39;49;3;4;317mX"}, {{2, 1, "X", 0x0C}}, 3, 1},
    {"ANSI colour digits map to PC colours", false, nullptr,
     {"\x1b[34;41mX\x1b[36;43mY"}, {{1, 1, "X", 0x41}, {1, 2, "Y", 0x63}}, 2, 1},
    {"m alone sets the colour again from the state", false,
     [] {
         // Set directly, with no sequence printed, so that only the bare m can bring the colour to
         // the screen: 8 for bright and 2 for green give 0x0A.
         local_ansi_state.bright = 8;
         local_ansi_state.foreground = 2;
     },
     {"\x1b[mX"}, {{1, 1, "X", 0x0A}}, 2, 1},
    {"ESC and [ inside a sequence end a number", false, nullptr,
     {"\x1b[1;\x1b[31mX"}, {{1, 1, "X", 0x0C}}, 2, 1},
    {"the colour carries into the next line", false, nullptr,
     {"\x1b[1;36m", "X"}, {{2, 1, "X", 0x0B}}, 3, 1},

    // Cursor position
    {"10;20H", false, nullptr, {"\x1b[10;20HX"}, {{10, 20, "X"}}, 11, 1},
    {"f is H", false, nullptr, {"\x1b[3;4fX"}, {{3, 4, "X"}}, 4, 1},
    // The line end on row 25 scrolls the whole screen once.
    {"99;99999H clamps to row 25, column 80", false, nullptr,
     {"\x1b[99;99999H\x1b[5DX"}, {{24, 75, "X"}}, 25, 1},
    // Once for the move to row 25, once for the line end on row 24.
    {"row 25 with the status line scrolls the print window", true, [] {
         screen_put_cells(24, 1, "M");
     },
     {"\x1b[99;99H\x1b[1DX"}, {{22, 1, "M"}, {23, 79, "X"}}, 24, 1},
    {";5H sets the row and keeps the column", false, nullptr,
     {"\x1b[3;7H", "\x1b[;5HX"}, {{5, 7, "X"}}, 6, 1},
    {"H alone goes back to the last target", false, nullptr,
     {"\x1b[6;9H", "\x1b[HX"}, {{6, 9, "X"}}, 7, 1},
    {"H before any target is row 1, column 1", false, nullptr,
     {"abc", "\x1b[HX"}, {{1, 1, "Xbc"}}, 2, 1},

    // Cursor moves
    {"5A on row 3 stops at row 1", false, nullptr, {"\x1b[3;10H\x1b[5AX"}, {{1, 10, "X"}}, 2, 1},
    {"A without a count and 0A move nothing", false, nullptr,
     {"\x1b[3;10H\x1b[A\x1b[0AX"}, {{3, 10, "X"}}, 4, 1},
    {"B, C and D move and clamp", false, nullptr,
     {"\x1b[3;10H\x1b[2BX\x1b[5CY\x1b[20DZ"}, {{5, 1, "Z"}, {5, 10, "X"}, {5, 16, "Y"}}, 6, 1},
    {"C stops at column 80", false, nullptr, {"\x1b[1;78H\x1b[9CX"}, {{1, 80, "X"}}, 3, 1},

    // Save and restore
    {"u goes back to what s saved, lines later", false, nullptr,
     {"\x1b[4;6H\x1b[s", "\x1b[10;10Hab", "\x1b[uX"}, {{4, 6, "X"}, {10, 10, "ab"}}, 5, 1},
    {"u before any s is row 1, column 1", false, nullptr,
     {"\x1b[5;5H\x1b[uX"}, {{1, 1, "X"}}, 2, 1},

    // Erasing
    {"K blanks to column 80 in the colour and leaves the cursor", false, [] { fill_row(2); },
     {"\x1b[2;5H\x1b[44m\x1b[KX"}, {{2, 1, "####", 0x07}, {2, 5, "X" + BLANKS.substr(5), 0x10}},
     3, 1},
    {"K on column 80 does not wrap", false, nullptr,
     {"\x1b[10;80H\x1b[KX"}, {{10, 80, "X"}, {11, 1, " "}}, 12, 1},
    {"K on the last row does not scroll", false, [] { screen_put_cells(24, 1, "M"); },
     {"\x1b[25;80H\x1b[K"}, {{23, 1, "M"}}, 25, 1},
    {"K erases to the end of the line whatever its parameter", false, [] { fill_row(2); },
     {"\x1b[2;5H\x1b[2K"}, {{2, 1, "####" + BLANKS.substr(4)}}, 3, 1},
    {"J, 0J and 02J do nothing", false, [] { fill_row(1); },
     {"\x1b[J", "\x1b[0J", "\x1b[02J"}, {{1, 1, HASHES}}, 4, 1},
    {"2J clears the screen and homes the cursor", false, [] { fill_row(5); },
     {"\x1b[5;5H\x1b[2JX"}, {{1, 1, "X" + BLANKS.substr(1)}, {5, 1, BLANKS}}, 2, 1},
    {"2J with the status line clears rows 1-24 only", true, [] { fill_row(24); },
     {"\x1b[2JX"}, {{1, 1, "X"}, {24, 1, BLANKS}}, 2, 1},
};
// clang-format on

class LocalAnsiTest : public DoorTest {};

TEST_F(LocalAnsiTest, LinesGiveTheirCellsAndCursor)
{
    for (const AnsiCase& c : CASES) {
        SCOPED_TRACE(c.name);
        // Without this, a colour or a saved position from one case would show up in the next, and
        // the cases that test the state "before any" sequence would depend on table order.
        reset_door_state();
        if (c.status_line) {
            door.status_line_on = FLAG_ON;
            screen_put_cells(25, 1, STATUS_TEXT);
            // Rows 1 to 24 become the print window, so a line end on row 24 scrolls those rows and
            // leaves the status text on row 25 alone.
            screen_set_window(1, 24);
        }
        if (c.prepare != nullptr)
            c.prepare();
        for (const std::string& line : c.lines)
            local_ansi_print(line);

        for (const CellRun& run : c.cells) {
            for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
                const int column = run.column + static_cast<int>(i);
                const ScreenCell& cell = screen_cell(run.row, column);
                // The cast keeps glyphs above 0x7F from turning negative where char is signed,
                // which would make the comparison fail.
                EXPECT_EQ(cell.glyph, static_cast<unsigned char>(run.glyphs[i]))
                    << "row " << run.row << " column " << column;
                if (run.attribute != ANY_ATTRIBUTE) {
                    EXPECT_EQ(cell.attribute, run.attribute)
                        << "row " << run.row << " column " << column;
                }
            }
        }
        if (c.status_line) {
            // The whole row is compared: the six letters and then 74 blanks, so stray output
            // behind the text is caught too.
            EXPECT_EQ(screen_row_text(25), STATUS_TEXT + BLANKS.substr(STATUS_TEXT.size()));
        }
        // The cursor is checked after the line end of the last entry, which is why the expected
        // column is 1 throughout the table.
        EXPECT_EQ(screen_cursor_row(), c.cursor_row);
        EXPECT_EQ(screen_cursor_column(), c.cursor_column);
    }
}

} // namespace
