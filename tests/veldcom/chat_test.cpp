// The sysop's chat over the fake keyboard and clock and the scripted line:
// both sides' text on both screens, its editing, and both screens as they
// were once the sysop's ESC ends it.
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/ansi.h"
#include "kestrel/veldcom/internal/ansi.h"
#include "kestrel/veldcom/internal/chat.h"
#include "kestrel/veldcom/output.h"
#include "kestrel/veldcom/text_services.h"
#include "support/caller_terminal.h"
#include "support/control_codes.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/timed_keyboard.h"

#include <string>
#include <vector>

using namespace kestrel;

namespace {

constexpr std::uint8_t SYSOP_TEXT = 0x0E;  // yellow on black
constexpr std::uint8_t CALLER_TEXT = 0x0B; // light cyan on black
const std::string ESC(1, '\x1b');

void caller_types(const std::string& keys)
{
    for (char key : keys)
        scripted_line().incoming.push_back(static_cast<unsigned char>(key));
}

// The sysop's keys, all there at after seconds of the fake clock.
std::vector<TimedKey> sysop_types(const std::string& keys, double after = 0.0)
{
    std::vector<TimedKey> timed;
    for (char key : keys)
        timed.push_back({after, std::string(1, key)});
    return timed;
}

void draw_page()
{
    door_cls();
    draw_box(2, 10, 6, 40, 15, 1);
    door_locate(3, 12);
    door_print(C + "AYellow on blue" + C + "0");
    door_locate(10, 5);
    door_print(C + "3Before the chat: " + C + "0");
}

std::string row_of(const CallerTerminal& terminal, int row)
{
    std::string text;
    for (int column = 1; column <= 80; ++column)
        text.push_back(static_cast<char>(terminal.cell(row, column).glyph));
    return text;
}

// A chat in which the sysop types keys, then ESC a second later; the chat
// screen as the caller's terminal showed it before the repaint.
void chat_while_sysop_types(const std::string& keys, CallerTerminal& chat_screen)
{
    std::vector<TimedKey> timed = sysop_types(keys);
    timed.push_back({1.0, ESC});
    timed_keyboard_install(timed);
    sysop_chat();
    const std::string& sent = scripted_line().sent;
    chat_screen.feed(sent.substr(0, sent.rfind(ansi_scroll_region(0, 0))));
}

class ChatTest : public AnsiLineTest {
protected:
    void SetUp() override
    {
        AnsiLineTest::SetUp();
        door.status_line_on = FLAG_ON;
        screen_set_window(1, 24);
    }
};

// Both sides type, each in its colour on both screens; the sysop's ESC
// gives both screens back as they were: the model whole, the caller's
// terminal as libvterm shows it, rows 1-24 and the cursor.
TEST_F(ChatTest, BothSidesTextOnBothScreensAndBothScreensBackAfter)
{
    draw_page();
    CallerTerminal before_chat;
    before_chat.feed(scripted_line().sent);
    const LocalScreen model_before = local_screen();
    const std::size_t sent_before = scripted_line().sent.size();

    std::vector<TimedKey> keys = sysop_types("hi", 0.0);
    keys.push_back({5.0, ESC});
    timed_keyboard_install(keys);
    caller_types("yo\x7f"
                 "u");
    door.time_limit_end = 50000;
    const double start = clock_monotonic();
    sysop_chat();

    CallerTerminal during;
    during.feed(scripted_line().sent);
    // The caller's terminal after the repaint: the same text and colours.
    EXPECT_EQ(
        diff_cells(
            during, [&](int row, int column) { return before_chat.cell(row, column); }, 1, 24),
        std::vector<CellDifference>{});
    EXPECT_EQ(during.cursor_row(), before_chat.cursor_row());
    EXPECT_EQ(during.cursor_column(), before_chat.cursor_column());
    LocalScreen model_after = local_screen();
    model_after.bells = model_before.bells;
    EXPECT_TRUE(model_after == model_before);
    EXPECT_EQ(door.time_limit_end, 50000 + 5);
    EXPECT_NEAR(door.wait_rules.last_input, clock_monotonic(), 1e-9);
    EXPECT_NEAR(clock_monotonic() - start, 5.0, 0.1);

    // What the chat screen showed, replayed from the bytes the chat sent.
    CallerTerminal chat_screen;
    const std::string& sent = scripted_line().sent;
    const std::size_t repaint = sent.find(ansi_scroll_region(0, 0), sent_before);
    ASSERT_NE(repaint, std::string::npos);
    chat_screen.feed(sent.substr(0, repaint));
    EXPECT_EQ(row_of(chat_screen, 1).find(CHAT_TITLE) != std::string::npos, true)
        << row_of(chat_screen, 1);
    EXPECT_EQ(row_of(chat_screen, 2).substr(0, 4), "hiyu");
    EXPECT_EQ(chat_screen.cell(2, 1).attribute, SYSOP_TEXT);
    EXPECT_EQ(chat_screen.cell(2, 3).attribute, CALLER_TEXT);
}

TEST_F(ChatTest, LongLinesWrapAtTheirLastWordBeforeColumn80AndEnterStartsALine)
{
    draw_page();
    std::string words;
    while (words.size() < 70)
        words += "word ";
    words += "longer wrapping\rnext";
    CallerTerminal terminal;
    chat_while_sysop_types(words, terminal);
    // 77 characters stay; "wr" reached column 79 and went on with its word.
    EXPECT_EQ(row_of(terminal, 2), words.substr(0, 77) + std::string(3, ' '));
    EXPECT_EQ(row_of(terminal, 3).substr(0, 9), "wrapping ");
    EXPECT_EQ(row_of(terminal, 4).substr(0, 5), "next ");
}

TEST_F(ChatTest, AFullScreenScrollsUnderTheTitle)
{
    draw_page();
    std::string lines;
    for (int line = 1; line <= 30; ++line)
        lines += "line " + std::to_string(line) + "\r";
    CallerTerminal terminal;
    chat_while_sysop_types(lines, terminal);
    EXPECT_NE(row_of(terminal, 1).find(CHAT_TITLE), std::string::npos);
    EXPECT_EQ(row_of(terminal, 23).substr(0, 8), "line 30 ");
    EXPECT_EQ(row_of(terminal, 2).substr(0, 8), "line 9  ");
}

// A caller without ANSI chats in lines: no sequence at all, no repaint.
TEST_F(ChatTest, ACallerWithoutAnsiGetsPlainLines)
{
    door.ansi_enabled = FLAG_OFF;
    door_print("Page text");
    const std::size_t sent_before = scripted_line().sent.size();
    std::vector<TimedKey> keys = sysop_types("hello\r");
    keys.push_back({1.0, ESC});
    timed_keyboard_install(keys);
    caller_types("hi");
    const LocalScreen model_before = local_screen();
    sysop_chat();
    const std::string sent = scripted_line().sent.substr(sent_before);
    EXPECT_EQ(sent.find('\x1b'), std::string::npos) << sent;
    EXPECT_NE(sent.find("hello\r\nhi"), std::string::npos) << sent;
    EXPECT_NE(sent.find(CHAT_TITLE), std::string::npos);
    LocalScreen model_after = local_screen();
    model_after.bells = model_before.bells;
    EXPECT_TRUE(model_after == model_before);
}

TEST_F(ChatTest, ACallerWhoHangsUpEndsTheDoor)
{
    draw_page();
    // The caller goes while the sysop types.
    scripted_line().drop_carrier_after = static_cast<long>(scripted_line().sent.size()) + 250;
    std::vector<TimedKey> keys = sysop_types(std::string(300, 'z'));
    keys.push_back({60.0, ESC});
    timed_keyboard_install(keys);
    EXPECT_EQ(run_door(sysop_chat), 0);
    EXPECT_LT(clock_monotonic(), 1060.0);
}

} // namespace
