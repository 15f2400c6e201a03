/*
 * Drives line_input from a watched local keyboard and the scripted line, and compares the answer,
 * the values written back, the bytes sent and the local screen. A call with a limit prints a guide
 * line over the field, then the prompt; with no limit it prints an empty line first, and for a
 * single key just the prompt. One form changes max_length and allowed in the caller's variables,
 * while the by-value form returns the answer. The last test covers proper_case and its copying
 * form.
 */
#include "kestrel/veldcom/line_input.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/screen.h"
#include "support/control_codes.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/raised_error.h"
#include "support/watched_keyboard.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// The default set as the editor completes it.
const std::string DEFAULT_SET = std::string(DEFAULT_INPUT_CHARS) + "\b\r";

const std::string GUIDE_COLOUR = sgr("0;1;32;40"); // code 9, bright green
const std::string PLAIN = sgr("0");

// The bracket stands over the blank that follows the prompt, so the dashes lie exactly over the
// field. The width counts visible characters, without colour codes.
std::string guide_line(std::size_t prompt_width, std::size_t dashes)
{
    return std::string(prompt_width, ' ') + GUIDE_COLOUR + "(" + std::string(dashes, '-') + ")" +
           PLAIN;
}

class LineInputTest : public AnsiLineTest {
protected:
    // Types keys on the local keyboard into one line_input call; the result
    // starts as "unchanged" so a call that never sets it shows.
    std::string type(const std::vector<std::string>& keys, std::string_view echo,
                     std::string_view prompt, std::int16_t& max_length, std::string& allowed)
    {
        watched_keyboard_install(keys);
        std::string result = "unchanged";
        line_input(echo, prompt, result, max_length, allowed);
        return result;
    }

    const std::string& sent() { return scripted_line().sent; }
};

TEST(DefaultInputChars, AreThePrintableCharactersBarSix)
{
    const std::string chars = DEFAULT_INPUT_CHARS;
    // The 95 printable ASCII characters less the six listed below make 89.
    EXPECT_EQ(chars.size(), 89u);
    std::string missing;
    for (char ch = ' '; ch <= '~'; ++ch) {
        if (chars.find(ch) == std::string::npos)
            missing.push_back(ch);
    }
    EXPECT_EQ(missing, "\"/<>`~");
}

TEST_F(LineInputTest, GuideLineStandsOverTheFieldAndTheLimitHolds)
{
    const std::string prompt = C + "2Name:" + C + "0"; // five visible characters
    std::int16_t max_length = 30;
    std::string allowed;
    std::vector<std::string> keys(31, "x");
    // Of the 31 x only 30 are kept, and the y is dropped too. Backspace then makes room for z,
    // which gives 29 x and a z.
    keys.insert(keys.end(), {"y", BS, "z", CR}); // x 31 and y come at the limit

    EXPECT_EQ(type(keys, "", prompt, max_length, allowed), std::string(29, 'x') + "z");
    EXPECT_EQ(max_length, 30);
    EXPECT_EQ(sent(), guide_line(5, 30) + "\r\n" + sgr("0;1;33;40") + "Name:" + PLAIN + " " +
                          std::string(30, 'x') + "\b \b" + "z" + CR);
    EXPECT_EQ(screen_row_text(1),
              std::string(5, ' ') + "(" + std::string(30, '-') + ")" + std::string(43, ' '));
    EXPECT_EQ(screen_cell(1, 6).attribute, 0x0A);
    EXPECT_EQ(screen_row_text(2).substr(0, 36), "Name: " + std::string(29, 'x') + "z");
}

TEST_F(LineInputTest, LengthIsCutToTheLineAndWrittenBack)
{
    struct Case {
        std::string prompt;
        std::size_t visible;
        std::int16_t max_length;
        std::int16_t written_back;
    };
    // The field may take 78 less the visible prompt, since prompt, two brackets and dashes must
    // fit 80 columns: 10 + 1 + 68 + 1 = 80. A shorter limit is kept, and colour codes in the
    // prompt take no room. A prompt of 77 still leaves a field of one.
    const Case cases[] = {
        {std::string(10, 'p'), 10, 80, 68},
        {std::string(10, 'p'), 10, 68, 68},
        {std::string(10, 'p'), 10, 5, 5},
        {C + "1" + std::string(10, 'p') + C + "0", 10, 80, 68},
        {"", 0, 100, 78},
        {std::string(77, 'p'), 77, 3, 1},
    };
    for (const Case& c : cases) {
        // A new SetUp gives each case an empty record of sent bytes; the check below reads it from
        // the start.
        SetUp();
        std::int16_t max_length = c.max_length;
        std::string allowed;
        type({CR}, "", c.prompt, max_length, allowed);
        EXPECT_EQ(max_length, c.written_back) << c.prompt.size() << " " << c.max_length;
        EXPECT_EQ(sent().substr(0, sent().find("\r\n")),
                  guide_line(c.visible, static_cast<std::size_t>(c.written_back)));
    }
}

TEST_F(LineInputTest, NoLimitPrintsAnEmptyLineAndTakes1024Characters)
{
    std::int16_t max_length = 0;
    std::string allowed;
    std::vector<std::string> keys(UNLIMITED_INPUT + 6, "a");
    keys.push_back(CR);

    EXPECT_EQ(type(keys, "", "Say", max_length, allowed), std::string(UNLIMITED_INPUT, 'a'));
    EXPECT_EQ(max_length, 0);
    EXPECT_EQ(sent().substr(0, 6), "\r\nSay ");
    EXPECT_EQ(screen_row_text(1), std::string(80, ' '));
}

TEST_F(LineInputTest, SingleKeyModeEndsOnlyOnAKeyOfTheSet)
{
    struct Case {
        std::string echo;
        std::string allowed;
        std::vector<std::string> keys;
        std::string result;
        std::string echoed;
    };
    // In the first row Enter, backspace, X, y and F1 aren't in the set and are passed over without
    // an echo; y shows that case counts. N then ends the call with no Enter after it.
    const Case cases[] = {
        {"", "YN", {CR, BS, "X", "y", F1, "N"}, "N", "N"},
        {"*", "YN", {"Y"}, "Y", "*"},
        // The default set holds backspace and Enter in this mode too.
        {"", "", {"<", CR}, CR, CR},
    };
    for (const Case& c : cases) {
        SetUp();
        std::int16_t max_length = SINGLE_KEY;
        std::string allowed = c.allowed;
        EXPECT_EQ(type(c.keys, c.echo, "Go on?", max_length, allowed), c.result) << c.allowed;
        EXPECT_EQ(max_length, SINGLE_KEY);
        EXPECT_EQ(sent(), "Go on? " + c.echoed + "\r\n") << c.allowed;
        // A set given by the caller isn't extended in this mode; an empty one is replaced by the
        // completed default.
        EXPECT_EQ(allowed, c.allowed.empty() ? DEFAULT_SET : c.allowed);
    }
}

TEST_F(LineInputTest, MaskIsEchoedForEveryKeyAndEnterEndsTheLine)
{
    std::int16_t max_length = 10;
    std::string allowed;
    // Keys from the caller's side type into the same line.
    for (char ch : std::string("ab\r"))
        scripted_line().incoming.push_back(static_cast<unsigned char>(ch));

    EXPECT_EQ(type({}, "*", "Pw", max_length, allowed), "ab");
    // The mask changes the echo only, as the answer keeps the real letters. With a mask Enter goes
    // out as CR LF, while without one it is a lone CR.
    EXPECT_EQ(sent(), guide_line(2, 10) + "\r\nPw **\r\n");
    EXPECT_EQ(screen_row_text(2).substr(0, 6), "Pw ** ");
    EXPECT_EQ(screen_cursor_row(), 3);
    EXPECT_EQ(screen_cursor_column(), 1);
}

TEST_F(LineInputTest, IgnoredKeysNeverEnterTheLine)
{
    std::int16_t max_length = 0;
    // Escape, tab and the two after them are refused even though the set holds them, and nothing
    // is echoed for them; the letter a alone gets through.
    std::string allowed = "a" + ESC + "\t" + C + F1;
    // Backspace on the empty line, then keys of the set the editor refuses.
    const std::vector<std::string> keys = {BS, ESC, "\t", C, F1, "a", CR};

    EXPECT_EQ(type(keys, "", ">", max_length, allowed), "a");
    EXPECT_EQ(sent(), "\r\n> a\r"); // Enter is echoed as a lone CR
}

TEST_F(LineInputTest, SecondCallAppendsBackspaceAndEnterAgain)
{
    std::int16_t max_length = 5;
    std::string allowed = "ab";
    EXPECT_EQ(type({"a", CR}, "", ">", max_length, allowed), "a");
    EXPECT_EQ(allowed, "ab\b\r");
    EXPECT_EQ(type({"a", BS, "b", CR}, "", ">", max_length, allowed), "b");
    // Backspace and Enter are appended on each call, even when the set has them already, so a
    // variable that is used again grows by two characters each time.
    EXPECT_EQ(allowed, "ab\b\r\b\r");

    std::string defaults;
    type({CR}, "", ">", max_length, defaults);
    EXPECT_EQ(defaults, DEFAULT_SET);
}

TEST_F(LineInputTest, LocalCursorIsShownWhileTypingAndHiddenAfter)
{
    for (const LocalOutput method : {LocalOutput::direct, LocalOutput::console}) {
        SetUp();
        use_local_output(method);
        screen_show_cursor(false);
        std::vector<bool> shown;
        // The callback samples the cursor at each key read, while line_input is still waiting, so
        // two keys give two samples.
        watched_keyboard_install({"a", CR}, [&] { shown.push_back(local_screen().cursor_shown); });
        std::int16_t max_length = 5;
        std::string allowed;
        std::string result;
        line_input("", ">", result, max_length, allowed);

        const bool direct = method == LocalOutput::direct;
        // Direct output shows the cursor during typing and console output doesn't; both leave it
        // hidden at the end.
        EXPECT_EQ(shown, std::vector<bool>(2, direct)) << local_output_name(method);
        EXPECT_FALSE(local_screen().cursor_shown) << local_output_name(method);
    }
}

TEST_F(LineInputTest, EveryEmptyPollIdlesInsteadOfSpinning)
{
    std::int16_t max_length = 5;
    std::string allowed;
    // An empty string stands for a poll that finds no key. The refused "<" costs no idle pass, so
    // the count is 3.
    EXPECT_EQ(type({"", "", "", "a", "<", CR}, "", ">", max_length, allowed), "a");
    EXPECT_EQ(fake_clock().idle_calls, 3);
}

TEST_F(LineInputTest, PromptWithoutRoomForTheFieldIsRefused)
{
    struct Case {
        std::size_t prompt_width;
        std::int16_t max_length;
        int error;
    };
    // With a limit the prompt may be at most 77 wide: 78 - 78 leaves no field, 78 - 77 leaves one
    // character. The -2 is refused for its value, though a prompt of 5 has room.
    const Case cases[] = {
        {78, 10, ERR_ILLEGAL_FUNCTION_CALL},
        {90, 1, ERR_ILLEGAL_FUNCTION_CALL},
        {5, -2, ERR_ILLEGAL_FUNCTION_CALL},
        {77, 10, 0},
        {90, 0, 0}, // without a limit the field needs no room of its own
    };
    for (const Case& c : cases) {
        SetUp();
        std::int16_t max_length = c.max_length;
        std::string allowed;
        const int error = raised_error_number(
            [&] { type({CR}, "", std::string(c.prompt_width, 'p'), max_length, allowed); });
        EXPECT_EQ(error, c.error) << c.prompt_width << " " << c.max_length;
        if (error != 0) {
            // The check comes before any output, so a refused call sends nothing.
            EXPECT_EQ(sent(), "");
        }
    }
}

TEST_F(LineInputTest, LostCarrierWithTheTrapOnLeavesTheResultUnchanged)
{
    door.trap_events = FLAG_ON;
    set_numbered_error_trap([](int) {});
    for (const std::int16_t length : {SINGLE_KEY, std::int16_t{8}}) {
        scripted_line().carrier = true;
        // The carrier goes one byte into this call's output. The bytes already sent are added
        // because the count runs on from the round before.
        scripted_line().drop_carrier_after = static_cast<long>(scripted_line().sent.size()) + 1;
        std::int16_t max_length = length;
        std::string allowed;
        EXPECT_EQ(type({}, "", ">", max_length, allowed), "unchanged") << length;
    }
}

// The form that takes its inputs by value answers as the write-back form
// does, byte for byte on the line, for literals.
TEST_F(LineInputTest, TheByValueFormAnswersAsTheWriteBackFormDoes)
{
    struct Case {
        const char* name;
        std::string echo;
        std::string prompt;
        std::int16_t max_length;
        std::string allowed;
        std::vector<std::string> keys;
        std::string answer;
    };
    const Case cases[] = {
        {"cut to the line", "", std::string(10, 'p'), 80, "", std::vector<std::string>(70, "a"),
         std::string(68, 'a')},
        {"a set of its own", "", ">", 5, "ab", {"a", "c", "b", CR}, "ab"},
        {"a mask", "*", "Password:", 8, "", {"s", "e", "c", CR}, "sec"},
        {"a single key", "", "Go on?", SINGLE_KEY, "YN", {"X", "Y"}, "Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<std::string> keys = c.keys;
        // A single key ends its call by itself, so it needs no Enter.
        if (c.max_length != SINGLE_KEY)
            keys.push_back(CR);
        std::int16_t max_length = c.max_length;
        std::string allowed = c.allowed;
        const std::string written_back = type(keys, c.echo, c.prompt, max_length, allowed);
        const std::string sent_then = sent();

        SetUp();
        watched_keyboard_install(keys);
        EXPECT_EQ(line_input(c.echo, c.prompt, c.max_length, c.allowed), c.answer);
        EXPECT_EQ(written_back, c.answer);
        EXPECT_EQ(sent(), sent_then);
    }
    SetUp();
    watched_keyboard_install({"n", CR});
    EXPECT_EQ(line_input("", "Name:", 20), "n"); // the default set
}

TEST_F(LineInputTest, TheByValueFormAnswersEmptyWhenTheTrapLetsALostCarrierThrough)
{
    door.trap_events = FLAG_ON;
    set_numbered_error_trap([](int) {});
    scripted_line().carrier = true;
    scripted_line().drop_carrier_after = static_cast<long>(scripted_line().sent.size()) + 1;
    watched_keyboard_install({"a", CR});
    // This form has no variable to leave unchanged, so a lost carrier gives an empty answer.
    EXPECT_EQ(line_input("", ">", 8), "");
}

TEST(ProperCase, CapitalsStartWords)
{
    struct Case {
        std::string text;
        std::string proper;
    };
    // In these rows a letter is raised at the start and after a byte outside the range from "`" to
    // "{", and lowered elsewhere. That range is a to z and its two neighbours, so digits, "_" and
    // "'" start a word: 2nd becomes 2Nd.
    const Case cases[] = {
        {"hELLO wORLD-fOO", "Hello World-Foo"},
        {"o'neil", "O'Neil"},
        {"mc_donald[jr]", "Mc_Donald[Jr]"},
        {"a`b{c|d", "A`b{c|D"},         // "`" and "{" continue a word, "|" starts one
        {"2nd \x81zed", "2Nd \x81Zed"}, // bytes above "{" start a word
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        proper_case(text);
        EXPECT_EQ(text, c.proper) << c.text;
        EXPECT_EQ(proper_cased(c.text), c.proper) << c.text;
    }
    EXPECT_EQ(proper_cased("mARA qUILL"), "Mara Quill");
}

} // namespace
