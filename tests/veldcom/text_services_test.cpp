/*
 * Checks the door's text helpers, from stripping colour codes to timed line input, by comparing
 * the bytes a scripted caller line received with the cells a fake local screen shows. The screen
 * tests start through enter(), which resets the door, picks the local output method and then
 * either opens the line or runs locally, so it has to come before anything is printed. The small
 * helpers at the top rebuild the expected bytes and attributes independently of the code under
 * test. The timed input tests queue keys with due times on a fake clock, so time-outs of many
 * seconds pass without real waiting.
 */
#include "kestrel/veldcom/text_services.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/colour_names.h"
#include "kestrel/veldcom/line_input.h"
#include "kestrel/veldcom/output.h"
#include "support/control_codes.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/timed_keyboard.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

TEST(StripColourCodes, EachCodeRemovesItselfAndTheNextByte)
{
    struct Case {
        std::string text;
        std::string visible;
    };
    // A code cut short by the end of the text still goes: the last 0x03 in the third case has no
    // code character after it. Bytes above 0x7F, such as box glyphs, pass through unchanged.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {C + "3Hi" + C, "Hi"},
        {C + "2Press <" + C + "6ANY KEY" + C + "2> To Continue" + C + "0",
         "Press <ANY KEY> To Continue"},
        {C + C + "xy", "y"},            // the second 0x03 is the first one's code character
        {"a" + C + C + C + "bc", "ac"}, // a 0x03 after a 0x03 starts a new code
        {C, ""},
        {"\xC9\xCD\xBB", "\xC9\xCD\xBB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strip_colour_codes(c.text), c.visible) << c.text;
}

// The pad is 39 less half the visible length, rounded down, and stops at 0: three visible
// characters give 39 - 1 = 38, and 80 would give -1 but get no pad. The text itself is never cut,
// even at 200 characters.
TEST(CentreText, PadsToTheMiddleCountingVisibleCharactersOnly)
{
    struct Case {
        std::string text;
        std::size_t pad;
    };
    // 31 bytes long but only 21 visible, so it gets the same pad of 29 as the plain 21-character
    // case; counting the five two-byte codes would give 24.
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

// What the caller's side receives for this many rubbed-out characters: one whole ERASE for each,
// not a combined sequence.
std::string erased(int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += ERASE;
    return bytes;
}

// The ANSI cursor position sequence, row before column and both counted from 1: locate(2, 10) is
// ESC[2;10H.
std::string locate(int row, int column)
{
    return ESC + "[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Packs colours as a PC text cell holds them: foreground in the low four bits, background from bit
// 4, blink in bit 7. White on blue (15, 1) gives 0x1F; foreground 16 is blinking black, so (16, 1)
// gives 0x90. The background must stay within 0-7, or it spills into the blink bit.
std::uint8_t pc_attribute(int foreground, int background)
{
    return static_cast<std::uint8_t>((foreground & 15) | background << 4 |
                                     (foreground >= 16 ? 0x80 : 0));
}

// The visible text of columns first-last of a row.
std::string cells_text(int row, int first, int last)
{
    // Columns count from 1 and last is included, so 10 to 19 takes ten characters from offset 9.
    return screen_row_text(row).substr(static_cast<std::size_t>(first - 1),
                                       static_cast<std::size_t>(last - first + 1));
}

class TextServicesTest : public DoorTest {
protected:
    // Safe to call repeatedly within one test: the loops count on every call giving back an empty
    // screen, no sent bytes and a clock at its starting time. ANSI is on unless a test asks
    // otherwise.
    void enter(LocalOutput method, bool on_line, Flag ansi = FLAG_ON)
    {
        reset_door_state();
        door.ansi_enabled = ansi;
        use_local_output(method);
        if (on_line)
            open_scripted_line();
        else
            run_locally();
    }
};

// Both ways of writing the local screen must leave the same cells, cursor and caller bytes, so the
// loops run the same expectations over each.
const LocalOutput METHODS[] = {LocalOutput::direct, LocalOutput::console};

TEST_F(TextServicesTest, BoxesOfEachShape)
{
    struct Case {
        const char* name;
        std::int16_t top, left, bottom, right;
        std::vector<std::string> rows;
    };
    const std::string h8(8, '\xCD');
    // The right and bottom edges fall one short of the arguments: left 10 and right 20 fill
    // columns 10 to 19, and top 2 and bottom 5 fill rows 2 to 4. A box is never less than two
    // cells either way, so the narrow one still reaches column 11 and the flat one row 3.
    const Case cases[] = {
        {"full",
         2,
         10,
         5,
         20,
         {"\xC9" + h8 + "\xBB", "\xBA" + std::string(8, ' ') + "\xBA", "\xC8" + h8 + "\xBC"}},
        {"narrow", 2, 10, 5, 11, {"\xC9\xBB", "\xBA\xBA", "\xC8\xBC"}},
        {"flat", 2, 10, 3, 20, {"\xC9" + h8 + "\xBB", "\xC8" + h8 + "\xBC"}},
    };
    for (LocalOutput method : METHODS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(local_output_name(method)) + ", " + c.name);
            enter(method, true);
            draw_box(c.top, c.left, c.bottom, c.right, 15, 1);

            // The colours go out once, ahead of the first row; after that each row is only a
            // cursor move and its text.
            std::string caller = sgr("0;1;37;44");
            for (std::size_t i = 0; i < c.rows.size(); ++i) {
                const int row = c.top + static_cast<int>(i);
                const int last = c.left + static_cast<int>(c.rows[i].size()) - 1;
                caller += locate(row, c.left) + c.rows[i];
                EXPECT_EQ(cells_text(row, c.left, last), c.rows[i]);
                for (int column = c.left; column <= last; ++column)
                    EXPECT_EQ(screen_cell(row, column).attribute, pc_attribute(15, 1)) << column;
                // The cell just past the right edge must be untouched; for the full box that is
                // column 20, the right argument itself.
                EXPECT_EQ(screen_cell(row, last + 1).glyph, ' ');
                EXPECT_EQ(screen_cell(row, last + 1).attribute, DEFAULT_ATTRIBUTE);
            }
            // After the box the colours are reset and a line end follows the last row, which
            // leaves the cursor in column 1 of the row below: row 5 for the full box.
            caller += sgr("0") + "\r\n";
            EXPECT_EQ(scripted_line().sent, caller);
            EXPECT_EQ(screen_cursor_row(), c.top + static_cast<int>(c.rows.size()));
            EXPECT_EQ(screen_cursor_column(), 1);
            EXPECT_EQ(local_screen().foreground, 7);
            EXPECT_EQ(local_screen().background, 0);
        }
    }
}

TEST_F(TextServicesTest, NoBoxWithoutAnsi)
{
    enter(LocalOutput::direct, true, FLAG_OFF);
    // Without ANSI the call does nothing on either side; even the local cursor stays put.
    draw_box(2, 10, 5, 20, 15, 1);
    EXPECT_EQ(scripted_line().sent, "");
    EXPECT_EQ(screen_row_text(2), std::string(80, ' '));
    EXPECT_EQ(screen_cursor_row(), 1);
}

TEST_F(TextServicesTest, EraseBackRubsOutOnBothSides)
{
    for (LocalOutput method : METHODS) {
        for (bool on_line : {true, false}) {
            SCOPED_TRACE(std::string(local_output_name(method)) +
                         (on_line ? ", on a line" : ", local"));
            enter(method, on_line);
            door_print("abcdef");
            // Zero and negative counts must do nothing, so the bytes expected below come from the
            // call with 3 alone.
            erase_back(0);
            erase_back(-2);
            erase_back(3);
            EXPECT_EQ(scripted_line().sent, on_line ? "abcdef" + erased(3) : "");
            EXPECT_EQ(screen_row_text(1), "abc" + std::string(77, ' '));
            EXPECT_EQ(screen_cursor_column(), 4);
        }
    }
}

TEST_F(TextServicesTest, EraseBackAtColumnOneBlanksThatCell)
{
    for (LocalOutput method : METHODS) {
        SCOPED_TRACE(local_output_name(method));
        enter(method, true);
        // Put on the screen directly rather than printed, so the line has been sent nothing before
        // the erase.
        screen_put_cells(3, 1, "Z");
        screen_move_cursor(3, 1);
        erase_back(2);
        // The caller gets both rub-outs although the local cursor has no room to move back;
        // locally the cell is blanked and the cursor stays in row 3 instead of wrapping to the row
        // above.
        EXPECT_EQ(scripted_line().sent, erased(2));
        EXPECT_EQ(screen_cell(3, 1).glyph, ' ');
        EXPECT_EQ(screen_cursor_row(), 3);
        EXPECT_EQ(screen_cursor_column(), 1);
        EXPECT_EQ(screen_cell(2, 80).glyph, ' ');
    }
}

// The sequence each rainbow colour on blue sends.
std::string rainbow_sequence(int foreground)
{
    // PC and ANSI number the colours differently: PC 9 is bright blue but ANSI 34, PC 12 is bright
    // red but ANSI 31. Bright is the 1 parameter, blink the 5, and 44 the blue background. at()
    // throws for a colour outside 9-16, so a wrong expectation fails instead of matching an empty
    // sequence.
    const std::map<int, std::string> params = {
        {9, "0;1;34;44"},  {10, "0;1;32;44"}, {11, "0;1;36;44"}, {12, "0;1;31;44"},
        {13, "0;1;35;44"}, {14, "0;1;33;44"}, {15, "0;1;37;44"}, {16, "0;5;30;44"},
    };
    return sgr(params.at(foreground));
}

TEST_F(TextServicesTest, RainbowCyclesThroughTheBrightColours)
{
    struct Case {
        std::string text;
        std::vector<int> colours;
        std::int16_t start;
        std::int16_t left_over;
    };
    // The colour steps by one per character, spaces included, and goes from 15 back to 9. A start
    // below 9 or above 16 begins at 9. The variable is left at the next colour due: "abcd" from 14
    // uses 14, 15, 9, 10 and leaves 11.
    const Case cases[] = {
        {"abcd", {14, 15, 9, 10}, 14, 11},
        {"ab", {9, 10}, 3, 11},
        {"a", {9}, 17, 10},
        {"ab", {16, 9}, 16, 10}, // 16 gets through for the first character
        {std::string(8, ' ') + "x", {9, 10, 11, 12, 13, 14, 15, 9, 10}, 9, 11},
    };
    for (LocalOutput method : METHODS) {
        for (bool on_line : {true, false}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(local_output_name(method)) +
                             (on_line ? ", on a line, from " : ", local, from ") +
                             std::to_string(c.start));
                enter(method, on_line);
                std::int16_t foreground = c.start;
                door_print_rainbow(c.text, foreground, 1);

                EXPECT_EQ(foreground, c.left_over);
                std::string caller;
                for (std::size_t i = 0; i < c.text.size(); ++i) {
                    const int column = static_cast<int>(i) + 1;
                    EXPECT_EQ(screen_cell(1, column).glyph, static_cast<std::uint8_t>(c.text[i]));
                    EXPECT_EQ(screen_cell(1, column).attribute, pc_attribute(c.colours[i], 1));
                    // A full colour sequence precedes every character, even a space.
                    caller += rainbow_sequence(c.colours[i]) + c.text[i];
                }
                EXPECT_EQ(scripted_line().sent, on_line ? caller : "");
                // No reset afterwards: the last character's colour stays.
                EXPECT_EQ(local_screen().foreground, c.colours.back());
                EXPECT_EQ(local_screen().background, 1);
            }
        }
    }
}

// A literal start colour: the same colours, nothing written back.
TEST_F(TextServicesTest, RainbowFromALiteralColour)
{
    enter(LocalOutput::direct, true);
    door_print_rainbow_from("abc", PC_YELLOW, 1);
    EXPECT_EQ(scripted_line().sent,
              rainbow_sequence(14) + "a" + rainbow_sequence(15) + "b" + rainbow_sequence(9) + "c");
}

TEST_F(TextServicesTest, NoRainbowWithoutAnsi)
{
    enter(LocalOutput::direct, true, FLAG_OFF);
    std::int16_t foreground = 3;
    door_print_rainbow("abc", foreground, 0);
    // The colour is not even brought into range: 3 stays 3, where a printed rainbow would have
    // started at 9. The text is not printed plainly either.
    EXPECT_EQ(foreground, 3);
    EXPECT_EQ(scripted_line().sent, "");
    EXPECT_EQ(screen_row_text(1), std::string(80, ' '));
}

// A trap that simply returns, so a lost carrier lets the interrupted call come back to the test.
void let_the_door_go_on(int) {}

TEST_F(TextServicesTest, RainbowStopsAtALostCarrierWhenEventsAreTrapped)
{
    enter(LocalOutput::direct, true);
    door.trap_events = FLAG_ON;
    set_numbered_error_trap(let_the_door_go_on);
    // The count is in bytes sent: the first colour sequence plus one puts the drop right after the
    // "a".
    scripted_line().drop_carrier_after = static_cast<long>(rainbow_sequence(9).size()) + 1;
    std::int16_t foreground = 9;
    door_print_rainbow("abc", foreground, 1);
    EXPECT_EQ(scripted_line().sent, rainbow_sequence(9) + "a");
    EXPECT_EQ(cells_text(1, 1, 3), "a  ");
    // One character went out, so the colour has moved on by one step only.
    EXPECT_EQ(foreground, 10);
}

// timed_line_input

struct TypedLine {
    std::string result;
    // The limit as the call left it, which can differ from the one given.
    std::int16_t max_length;
};

TypedLine type_line(const std::vector<TimedKey>& keys, const std::string& mask,
                    std::int16_t timeout, std::int16_t max_length)
{
    timed_keyboard_install(keys);
    // max_length is this function's own copy; the call may write to it, so it goes back beside the
    // result.
    std::string result = timed_line_input(mask, timeout, max_length);
    return {result, max_length};
}

// Every key is due at once, so no time-out can come between them. A key holding a zero byte can't
// be passed this way, since a const char* ends there.
std::vector<TimedKey> keys_now(std::initializer_list<const char*> keys)
{
    std::vector<TimedKey> timed;
    for (const char* key : keys)
        timed.push_back({0.0, key});
    return timed;
}

TEST_F(TextServicesTest, TimedInputEchoesTheMaskAndEndsWithALineEnd)
{
    for (LocalOutput method : METHODS) {
        SCOPED_TRACE(local_output_name(method));
        enter(method, true);
        const TypedLine typed = type_line(keys_now({"a", "b", "\r"}), "*", 30, 10);
        EXPECT_EQ(typed.result, "ab");
        // With a mask, the return key is echoed as CR and LF, so the cursor goes down a row.
        EXPECT_EQ(scripted_line().sent, "**\r\n");
        EXPECT_EQ(cells_text(1, 1, 3), "** ");
        EXPECT_EQ(screen_cursor_row(), 2);
        EXPECT_EQ(screen_cursor_column(), 1);
    }
}

TEST_F(TextServicesTest, TimedInputWithoutMaskEchoesKeysAndABareCarriageReturn)
{
    enter(LocalOutput::direct, true);
    const TypedLine typed = type_line(keys_now({"h", "i", "\r"}), "", 30, 10);
    EXPECT_EQ(typed.result, "hi");
    // Without a mask only the CR is echoed: the cursor returns to column 1 of the same row, where
    // later output would overwrite the line.
    EXPECT_EQ(scripted_line().sent, "hi\r");
    EXPECT_EQ(screen_cursor_row(), 1);
    EXPECT_EQ(screen_cursor_column(), 1);
    EXPECT_FALSE(local_screen().cursor_shown);
}

TEST_F(TextServicesTest, TimedInputBeepsAtKeysItDoesNotTake)
{
    enter(LocalOutput::direct, true);
    const std::string extended("\0;", 2); // F1 on the local keyboard
    std::vector<TimedKey> keys =
        keys_now({"\x08", "a", "b", "c", "\x03", "\x1b", "\t", "\x08", "d", "\r"});
    // Placed after the first BS and before the "a", which is why the expected bytes open with a
    // beep.
    keys.insert(keys.begin() + 1, {0.0, extended});
    const TypedLine typed = type_line(keys, "", 30, 2);
    EXPECT_EQ(typed.result, "ad");
    EXPECT_EQ(typed.max_length, 2);
    // BS on the empty line does nothing; F1, the third letter, 0x03, ESC and
    // TAB beep; BS and CR still work on a full line.
    EXPECT_EQ(scripted_line().sent, "\x07"
                                    "ab\x07\x07\x07\x07" +
                                        ERASE + "d\r");
    EXPECT_EQ(cells_text(1, 1, 3), "ad ");
}

// A literal limit, 0 included: the same line, nothing written back.
TEST_F(TextServicesTest, TimedInputWithALiteralLimit)
{
    enter(LocalOutput::direct, true);
    timed_keyboard_install(keys_now({"a", "b", "c", "\r"}));
    EXPECT_EQ(timed_line("", 30, 2), "ab");
    EXPECT_EQ(scripted_line().sent, "ab\x07\r");
    // The first call used up the queue, so the second needs its own keys.
    timed_keyboard_install(keys_now({"a", "b", "c", "\r"}));
    EXPECT_EQ(timed_line("", 30, 0), "abc");
}

// 0 is written back as UNLIMITED_INPUT; a negative limit is never reached
// (the buffer never holds fewer than 0 characters), so it is unlimited too,
// up to the editor's own bound, and is left as it was.
TEST_F(TextServicesTest, TimedInputWithoutALimitTakesUnlimitedInput)
{
    const std::pair<std::int16_t, std::int16_t> limits[] = {
        {0, UNLIMITED_INPUT}, {-1, -1}, {-200, -200}, {INT16_MIN, INT16_MIN}};
    for (const auto& [given, written_back] : limits) {
        SCOPED_TRACE(given);
        enter(LocalOutput::direct, false);
        // One key more than the editor's bound: the last x has to be turned away and the CR still
        // accepted.
        std::vector<TimedKey> keys(UNLIMITED_INPUT + 1, TimedKey{0.0, "x"});
        keys.push_back({0.0, "\r"});
        const TypedLine typed = type_line(keys, "", 30, given);
        EXPECT_EQ(typed.max_length, written_back);
        EXPECT_EQ(typed.result, std::string(UNLIMITED_INPUT, 'x'));
    }
}

TEST_F(TextServicesTest, TimedInputTimesOutBetweenKeysWithoutSpinning)
{
    enter(LocalOutput::direct, true);
    const TypedLine typed = type_line({{20.0, "a"}}, "", 30, 10);
    // Timing out drops what was typed: the "a" was echoed but is not returned.
    EXPECT_EQ(typed.result, "");
    EXPECT_EQ(scripted_line().sent, "a");
    // The time-out ran from the key, not from the start.
    EXPECT_NEAR(fake_clock().monotonic, 1000.0 + 20.0 + 30.0, 0.01);
    // Over 1000 idle calls in 50 simulated seconds means the wait pauses through the clock for
    // less than 50 ms at a time on average.
    EXPECT_GT(fake_clock().idle_calls, 1000);
    // Only a finished line hides the cursor again; after a time-out it stays shown.
    EXPECT_TRUE(local_screen().cursor_shown);
}

TEST_F(TextServicesTest, TimedInputRestartsOnEveryKeyBeepedOnesToo)
{
    enter(LocalOutput::direct, true);
    const std::string extended("\0;", 2);
    // If the extended key at 40 did not restart the 30 seconds, the wait would end at 50, before
    // the "b"; without the ESC at 80 it would end at 90, before the CR.
    const TypedLine typed =
        type_line({{20, "a"}, {40, extended}, {60, "b"}, {80, "\x1b"}, {100, "\r"}}, "", 30, 10);
    EXPECT_EQ(typed.result, "ab");
    EXPECT_NEAR(fake_clock().monotonic, 1100.0, 0.01);
}

TEST_F(TextServicesTest, TimedInputStartsFromTheRoundedTimeOfDay)
{
    struct Case {
        double time_of_day;
        double lasts;
    };
    // The end is the rounded time of day plus 30. From 36000.4 it is 36030, 29.6 s away; 36000.6
    // rounds up to 36001, so 30.4 s. An exact half goes to the even second: 36000.5 becomes 36000,
    // leaving 29.5 s.
    for (const Case& c : {Case{36000.4, 29.6}, Case{36000.6, 30.4}, Case{36000.5, 29.5}}) {
        SCOPED_TRACE(c.time_of_day);
        enter(LocalOutput::direct, true);
        fake_clock().time_of_day = c.time_of_day;
        EXPECT_EQ(type_line({}, "", 30, 10).result, "");
        EXPECT_NEAR(fake_clock().monotonic - 1000.0, c.lasts, 0.01);
    }
}

// A clock whose time of day falls back to 0 at midnight, as the PC's does.
const ClockDriver midnight_clock = {
    [] { return std::fmod(fake_clock().time_of_day, 86400.0); },
    [] { return fake_clock().monotonic; },
    [] { return fake_clock().date; },
    [] { return fake_clock().time; },
    [](int max_ms) {
        // Idling has to move the fake time on, or a wait polling this clock would never reach its
        // time-out.
        ++fake_clock().idle_calls;
        fake_clock_advance(max_ms / 1000.0);
    },
};

TEST_F(TextServicesTest, TimedInputTimesOutAcrossMidnight)
{
    enter(LocalOutput::direct, true);
    clock_install(&midnight_clock);
    // Ten seconds before midnight. Start plus 30 is 86420, which this clock never reads, so the
    // wait must carry over and end 20 s into the new day.
    fake_clock().time_of_day = 86390.0;
    // A line confirmed at 100 s would end a wait that midnight stretched.
    EXPECT_EQ(type_line({{100, "z"}, {100, "\r"}}, "", 30, 10).result, "");
    EXPECT_NEAR(fake_clock().monotonic - 1000.0, 30.0, 0.01);
}

TEST_F(TextServicesTest, TimedInputReturnsEmptyAtALostCarrierWhenEventsAreTrapped)
{
    enter(LocalOutput::direct, true);
    door.trap_events = FLAG_ON;
    set_numbered_error_trap(let_the_door_go_on);
    // The carrier goes after the echo of "a". The "b" and CR are still queued, yet the result is
    // empty, not the part already typed.
    scripted_line().drop_carrier_after = 1;
    EXPECT_EQ(type_line(keys_now({"a", "b", "\r"}), "", 30, 10).result, "");
    EXPECT_EQ(scripted_line().sent, "a");
}

} // namespace
