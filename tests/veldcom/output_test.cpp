/*
 * Checks where door output goes and how it looks, on the local screen and on the caller's line.
 * Most tests use enter() to reset the door and choose ANSI, the line and the local method, then
 * print and compare the bytes recorded by a scripted line with the cells of the screen. The colour
 * test runs a table of texts through all combinations of those three settings. Others cover the
 * order of the two sides, a lost carrier, line ends, the bell and a change of route between
 * writes.
 */
#include "kestrel/veldcom/internal/colour_codes.h"
#include "kestrel/veldcom/output.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/ansi.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/internal/output_route.h"
#include "support/control_codes.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// Builds the attribute byte from door colours: the low four bits are the foreground, the next
// three the background, and a foreground of 16 or more sets the blink bit. For 28 on 0 that is 12,
// or 0x0C, plus 0x80, giving 0x8C; 14 on 1 gives 0x1E. The background must stay within 0-7, or it
// would run into the blink bit.
std::uint8_t pc_attribute(int foreground, int background)
{
    return static_cast<std::uint8_t>((foreground & 15) | background << 4 |
                                     (foreground >= 16 ? 0x80 : 0));
}

const std::uint8_t GREY = pc_attribute(7, 0);

// The colour codes as the door documents them, written out independently of
// the table in the code.
struct CodeColour {
    char code;
    // 0-31: a colour from 0 to 15, plus 16 if it blinks.
    int foreground;
    int background;
    // Compared byte for byte with what the caller receives, so the order and the leading 0 count.
    // ANSI numbers colours differently from the PC: background 3 is 46 here, and background 1 is
    // 44.
    const char* params;
};
// The order matters: print_cases() takes entries 3 to 9 by index for the bytes 0x3A-0x40, and
// entry 0 as the result for characters without a colour of their own.
const CodeColour CODE_COLOURS[] = {
    {'0', 7, 0, "0"},
    {'1', 11, 0, "0;1;36;40"},
    {'2', 14, 0, "0;1;33;40"},
    {'3', 5, 0, "0;35;40"},
    {'4', 15, 1, "0;1;37;44"},
    {'5', 2, 0, "0;32;40"},
    {'6', 28, 0, "0;1;5;31;40"},
    {'7', 1, 0, "0;34;40"},
    {'8', 15, 0, "0;1;37;40"},
    {'9', 10, 0, "0;1;32;40"},
    {'A', 14, 1, "0;1;33;44"},
    {'B', 13, 1, "0;1;35;44"},
    {'C', 11, 1, "0;1;36;44"},
    {'D', 7, 1, "0;37;44"},
    {'E', 14, 2, "0;1;33;42"},
    {'F', 15, 2, "0;1;37;42"},
    {'G', 15, 3, "0;1;37;46"},
    {'H', 14, 3, "0;1;33;46"},
    {'I', 0, 3, "0;30;46"},
    {'J', 15, 4, "0;1;37;41"},
    {'K', 14, 4, "0;1;33;41"},
    {'L', 11, 4, "0;1;36;41"},
    {'M', 10, 4, "0;1;32;41"},
    {'N', 15, 5, "0;1;37;45"},
    {'O', 14, 5, "0;1;33;45"},
    {'P', 0, 5, "0;30;45"},
    {'Q', 0, 6, "0;30;43"},
    {'R', 11, 6, "0;1;36;43"},
    {'S', 14, 6, "0;1;33;43"},
    {'T', 15, 6, "0;1;37;43"},
    {'U', 0, 7, "0;7"},
    {'V', 1, 7, "0;34;47"},
    {'W', 14, 7, "0;1;33;47"},
    {'X', 15, 7, "0;1;37;47"},
    {'Y', 23, 0, "0;5;37;40"},
    {'Z', 30, 0, "0;1;5;33;40"},
    {'[', 31, 0, "0;1;5;37;40"},
};

// One text through door_print: what the caller receives with ANSI and
// without, and what row 1 of the local screen shows (attributes with ANSI;
// without ANSI everything stays grey on black).
struct PrintCase {
    std::string name;
    std::string text;
    std::string caller_with_ansi;
    std::string caller_without_ansi;
    std::string glyphs;
    // One for each glyph. The test indexes this with the glyph's position when ANSI is on, so it
    // must not be shorter than glyphs.
    std::vector<std::uint8_t> attributes;
    // The pair the local screen should hold after printing with ANSI on; without ANSI the default
    // pair is expected instead.
    ColourPair colour_after;
};

// Puts the code between two letters, so that x shows the colour before it and y the colour after
// it. The character sent is separate from the table entry, because several characters are expected
// to give an entry that is not listed under their own code.
PrintCase code_case(const std::string& name, char code, const CodeColour& colour)
{
    return {name,
            "x" + C + code + "y",
            "x" + sgr(colour.params) + "y",
            "xy",
            "xy",
            {GREY, pc_attribute(colour.foreground, colour.background)},
            {static_cast<std::int16_t>(colour.foreground),
             static_cast<std::int16_t>(colour.background)}};
}

std::vector<PrintCase> print_cases()
{
    std::vector<PrintCase> cases;
    for (const CodeColour& colour : CODE_COLOURS)
        cases.push_back(code_case(std::string("code ") + colour.code, colour.code, colour));
    // 0x3A-0x40 fall between the digits and the letters: they count as 3-9.
    for (char code = 0x3A; code <= 0x40; ++code)
        cases.push_back(
            code_case("byte " + std::to_string(code), code, CODE_COLOURS[code - 0x3A + 3]));
    // 'A' counts as 10, so 'a', 32 places on, comes to 42. That is past the last entry, 36, and
    // gives the default colour.
    for (char code = 'a'; code <= 'z'; ++code)
        cases.push_back(code_case(std::string("lower case ") + code, code, CODE_COLOURS[0]));
    // These lie on both sides of the table: '/' comes to -1 and '\\' to 37. The mask names the
    // last one 255 whether char is signed or not.
    for (char code : {'\\', ']', '/', ' ', '\xFF'})
        cases.push_back(
            code_case("outside the table " + std::to_string(code & 0xFF), code, CODE_COLOURS[0]));

    const std::string blinking_red = sgr("0;1;5;31;40");
    const std::string white_on_blue = sgr("0;1;37;44");
    cases.push_back({"time expired",
                     C + "6Time Has EXPIRED" + C + "0",
                     blinking_red + "Time Has EXPIRED" + sgr("0"),
                     "Time Has EXPIRED",
                     "Time Has EXPIRED",
                     std::vector<std::uint8_t>(16, pc_attribute(28, 0)),
                     {7, 0}});
    // A 0x03 with no character behind it is dropped: it is neither shown nor sent, and the colour
    // of the earlier code stays.
    cases.push_back({"trailing 0x03 applies nothing",
                     C + "4x" + C,
                     white_on_blue + "x",
                     "x",
                     "x",
                     {pc_attribute(15, 1)},
                     {15, 1}});
    // The second 0x03 is used up as the code character and has the value -45, outside the table,
    // so the colour goes back to grey and y is plain text.
    cases.push_back({"two 0x03: the second is the code character",
                     C + "4x" + C + C + "yz",
                     white_on_blue + "x" + sgr("0") + "yz",
                     "xyz",
                     "xyz",
                     {pc_attribute(15, 1), GREY, GREY},
                     {7, 0}});
    // The caller receives both sequences although no text stands between them; on the local screen
    // only the later colour is visible.
    cases.push_back({"codes back to back",
                     C + "4" + C + "2z",
                     white_on_blue + sgr("0;1;33;40") + "z",
                     "z",
                     "z",
                     {pc_attribute(14, 0)},
                     {14, 0}});
    cases.push_back({"box characters pass unchanged",
                     C + "D\xC9\xCD\xBB",
                     sgr("0;37;44") + "\xC9\xCD\xBB",
                     "\xC9\xCD\xBB",
                     "\xC9\xCD\xBB",
                     std::vector<std::uint8_t>(3, pc_attribute(7, 1)),
                     {7, 1}});
    // No text means no bytes at all for the caller, not even a colour sequence.
    cases.push_back({"empty text", "", "", "", "", {}, {7, 0}});
    return cases;
}

struct Mode {
    bool ansi;
    bool on_line;
    LocalOutput method;
};

// The reset has to come first, since the settings made after it must stand. It also gives each
// case an empty record of sent bytes and a cursor at row 1, column 1.
void enter(const Mode& mode)
{
    reset_door_state();
    door.ansi_enabled = mode.ansi ? FLAG_ON : FLAG_OFF;
    use_local_output(mode.method);
    if (mode.on_line)
        open_scripted_line();
    else
        run_locally();
}

// Two local methods, ANSI on or off, and a line or none: eight modes.
std::vector<Mode> all_modes()
{
    std::vector<Mode> modes;
    for (LocalOutput method : {LocalOutput::direct, LocalOutput::console})
        for (bool ansi : {true, false})
            for (bool on_line : {true, false})
                modes.push_back({ansi, on_line, method});
    return modes;
}

std::string describe(const Mode& mode)
{
    return std::string(local_output_name(mode.method)) + (mode.ansi ? ", ANSI" : ", no ANSI") +
           (mode.on_line ? ", on a line" : ", local");
}

class OutputTest : public DoorTest {};

TEST_F(OutputTest, ColourCodesReachBothSidesInEveryMode)
{
    for (const Mode& mode : all_modes()) {
        for (const PrintCase& c : print_cases()) {
            SCOPED_TRACE(describe(mode) + ": " + c.name);
            // Entered anew for each text, because sent bytes, cursor and colour would otherwise
            // add up from case to case.
            enter(mode);
            door_print(c.text);

            const std::string expected_caller =
                !mode.on_line ? "" : (mode.ansi ? c.caller_with_ansi : c.caller_without_ansi);
            EXPECT_EQ(scripted_line().sent, expected_caller);
            // Runs over the whole row, so that a glyph or a colour spilling past the end of the
            // text is noticed as well.
            for (std::size_t i = 0; i < 80; ++i) {
                const ScreenCell& cell = screen_cell(1, static_cast<int>(i) + 1);
                const bool written = i < c.glyphs.size();
                EXPECT_EQ(cell.glyph, written ? static_cast<std::uint8_t>(c.glyphs[i]) : ' ') << i;
                // attributes is read only for a written cell with ANSI on; behind the text the
                // index would be past its end.
                EXPECT_EQ(cell.attribute, written && mode.ansi ? c.attributes[i] : GREY) << i;
            }
            EXPECT_EQ(screen_cursor_row(), 1);
            // Codes take up no column: the 16 letters and blanks of "Time Has EXPIRED" leave the
            // cursor at 17, whatever codes stood around them.
            EXPECT_EQ(screen_cursor_column(), static_cast<int>(c.glyphs.size()) + 1);
            const ColourPair colour = mode.ansi ? c.colour_after : DEFAULT_COLOUR_PAIR;
            EXPECT_EQ(local_screen().foreground, colour.foreground);
            EXPECT_EQ(local_screen().background, colour.background);
        }
    }
}

// Up to '9' the value is the character less 48, above it the character less 55. So ':' (58) gives
// 3 and '@' (64) gives 9, repeating the digits' values, before 'A' (65) goes on with 10.
TEST_F(OutputTest, ColourValuesFollowTheCodeCharacter)
{
    EXPECT_EQ(colour_code_value('0'), 0);
    EXPECT_EQ(colour_code_value('9'), 9);
    EXPECT_EQ(colour_code_value(':'), 3);
    EXPECT_EQ(colour_code_value('@'), 9);
    EXPECT_EQ(colour_code_value('A'), 10);
    EXPECT_EQ(colour_code_value('Z'), 35);
    EXPECT_EQ(colour_code_value('['), 36);
    EXPECT_EQ(colour_code_value(0x03), -45);
    // 0 is a real entry that happens to be grey on black; the others lie outside 0-36, with 37
    // just past the end, and must fall back to the same pair.
    for (int value : {-45, 0, 37, 42, 200}) {
        EXPECT_EQ(colour_pair_for(value).foreground, 7) << value;
        EXPECT_EQ(colour_pair_for(value).background, 0) << value;
    }
}

TEST_F(OutputTest, LocalSideIsWrittenBeforeTheCallerSegmentBySegment)
{
    for (LocalOutput method : {LocalOutput::direct, LocalOutput::console}) {
        SCOPED_TRACE(local_output_name(method));
        enter({true, true, method});
        // The carrier goes after the first byte: the whole first segment is
        // already on the local screen, the second never gets there.
        scripted_line().drop_carrier_after = 1;
        // run_door catches the end of the door that the lost carrier brings about, and 0 is its
        // normal status. The caller got only "a", while "ab" is complete on the screen and "cd" is
        // missing from it.
        EXPECT_EQ(run_door([] { door_print("ab" + C + "4cd"); }), 0);
        EXPECT_EQ(scripted_line().sent, "a");
        EXPECT_EQ(screen_row_text(1), "ab" + std::string(78, ' '));
    }
}

// The carrier is tested before the local side is written, so a text printed after the loss appears
// on neither side and the door ends with status 0.
TEST_F(OutputTest, NothingIsWrittenOnceTheCarrierIsGone)
{
    enter({true, true, LocalOutput::direct});
    scripted_line().carrier = false;
    EXPECT_EQ(run_door([] { door_print("hello"); }), 0);
    EXPECT_EQ(scripted_line().sent, "");
    EXPECT_EQ(screen_row_text(1), std::string(80, ' '));
}

TEST_F(OutputTest, EachByteToTheCallerIsOneDriverWrite)
{
    enter({true, true, LocalOutput::direct});
    remote_send("abc");
    EXPECT_EQ(scripted_line().write_calls, 3);
    EXPECT_EQ(scripted_line().sent, "abc");
    // An empty text makes no driver call, so the count stays at 3.
    remote_send("");
    EXPECT_EQ(scripted_line().write_calls, 3);
    EXPECT_EQ(screen_row_text(1), std::string(80, ' ')); // the caller only
}

TEST_F(OutputTest, NewlineEndsTheLineOnBothSides)
{
    for (const Mode& mode : all_modes()) {
        if (!mode.ansi)
            continue; // ANSI plays no part in a line end
        SCOPED_TRACE(describe(mode));
        enter(mode);
        door_print("ab");
        door_newline();
        EXPECT_EQ(scripted_line().sent, mode.on_line ? "ab\r\n" : "");
        EXPECT_EQ(screen_cursor_row(), 2);
        EXPECT_EQ(screen_cursor_column(), 1);
    }
}

TEST_F(OutputTest, BeepGoesToTheCallerOnly)
{
    for (LocalOutput method : {LocalOutput::direct, LocalOutput::console}) {
        SCOPED_TRACE(local_output_name(method));
        enter({true, true, method});
        door_beep();
        EXPECT_EQ(scripted_line().sent, "\x07");
        // The local screen counts its own bells, so a beep that leaked to the sysop's side would
        // show here.
        EXPECT_EQ(local_screen().bells, 0u);
        EXPECT_EQ(screen_cursor_column(), 1);
    }
}

// Although the line is open, nothing is sent. The sequence moves the local cursor to row 5, column
// 10, and the colour 14 on 1 gives Q the attribute 0x1E.
TEST_F(OutputTest, LocalEchoInterpretsSequencesOnTheConsoleDevice)
{
    enter({true, true, LocalOutput::console});
    local_echo(ESC + "[5;10H" + sgr("0;1;33;44") + "Q");
    EXPECT_EQ(scripted_line().sent, "");
    EXPECT_EQ(screen_cell(5, 10).glyph, 'Q');
    EXPECT_EQ(screen_cell(5, 10).attribute, pc_attribute(14, 1));
}

TEST_F(OutputTest, NewlinesGiveAtLeastOneLineEnd)
{
    door.local_mode = FLAG_ON;
    door.direct_local_output = FLAG_ON;
    // Pairs of the count asked for and the line ends expected: zero and negative counts still give
    // one.
    const std::vector<std::pair<std::int16_t, int>> cases = {{0, 1}, {1, 1}, {-5, 1}, {3, 3}};
    for (const auto& [count, line_ends] : cases) {
        // Puts the cursor back on row 1, so the row reached shows the line ends of this count
        // alone: three of them end on row 4.
        screen_reset();
        door_newlines(count);
        EXPECT_EQ(screen_cursor_row(), 1 + line_ends) << count;
        EXPECT_EQ(screen_cursor_column(), 1);
    }
}

TEST_F(OutputTest, TheRouteIsTheLocalMethodAndLocalMode)
{
    struct Case {
        Flag direct_local_output;
        Flag local_mode;
        LocalSide local;
        CallerSide caller;
    };
    const Case cases[] = {
        {FLAG_ON, FLAG_OFF, LocalSide::screen_model, CallerSide::line},
        {FLAG_ON, FLAG_ON, LocalSide::screen_model, CallerSide::none},
        {FLAG_OFF, FLAG_OFF, LocalSide::cons_device, CallerSide::line},
        {FLAG_OFF, FLAG_ON, LocalSide::cons_device, CallerSide::none},
        {1, 1, LocalSide::screen_model, CallerSide::none}, // any value but 0 is on
    };
    // Only the two context fields change between calls, so output_route() must work from their
    // present values and not from an earlier answer.
    for (const Case& c : cases) {
        door.direct_local_output = c.direct_local_output;
        door.local_mode = c.local_mode;
        EXPECT_EQ(output_route().local, c.local) << c.direct_local_output;
        EXPECT_EQ(output_route().caller, c.caller) << c.local_mode;
    }
}

// A door may switch the local method and local mode between any two writes:
// each write goes the way the context says as it is written.
TEST_F(OutputTest, EachWriteTakesTheRouteOfItsMoment)
{
    enter({true, true, LocalOutput::direct});
    const std::string place = ESC + "[3;5H";
    door_print(place); // the screen model shows the bytes
    EXPECT_EQ(screen_cursor_row(), 1);
    // The sequence is shown as plain glyphs here: ESC and the five characters behind it move the
    // cursor from column 1 to column 7.
    EXPECT_EQ(screen_cursor_column(), 1 + static_cast<int>(place.size()));
    use_local_output(LocalOutput::console);
    door_print(place); // CONS: carries the sequence out
    EXPECT_EQ(screen_cursor_row(), 3);
    EXPECT_EQ(screen_cursor_column(), 5);

    door.local_mode = FLAG_ON; // on the open line: the caller gets nothing
    door_print("x");
    door_locate(10, 10);
    door_beep();
    // x lands where the sequence left the cursor, so the local side carries on as before while the
    // caller is cut off.
    EXPECT_EQ(screen_cell(3, 5).glyph, 'x');
    EXPECT_EQ(screen_cursor_row(), 10);
    door.local_mode = FLAG_OFF;
    door_print("y");
    // The caller has the sequence twice, since both local methods send it on, and then y. The x,
    // the cursor move and the bell from the time in local mode are absent.
    EXPECT_EQ(scripted_line().sent, place + place + "y");
}

} // namespace
