#include "kestrel/veldcom/internal/chat.h"
#include "kestrel/veldcom/internal/ansi.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/key_sequences.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/platform/internal/rounding.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/ansi.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/internal/caller_repaint.h"
#include "kestrel/veldcom/internal/keys.h"
#include "kestrel/veldcom/internal/output.h"
#include "kestrel/veldcom/internal/output_route.h"
#include "kestrel/veldcom/internal/wait_rules.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/numbers.h"
#include "kestrel/veldcom/output.h"
#include "kestrel/veldcom/text_services.h"

#include <string>

namespace kestrel {

namespace {

constexpr int FIRST_TEXT_ROW = 2;
constexpr int LAST_TEXT_ROW = 24;
// Lines wrap before column 80, where the model and a terminal wrap apart.
constexpr std::size_t LINE_WIDTH = 79;
constexpr ColourPair TITLE_COLOURS{15, 1};  // white on blue
constexpr ColourPair SYSOP_COLOURS{14, 0};  // yellow
constexpr ColourPair CALLER_COLOURS{11, 0}; // light cyan
constexpr char CALLER_DELETE = '\x7f';

enum class Side : char { sysop = 's', caller = 'c' };

// The row being typed, who typed each of its characters, and the colours
// both screens write in now.
struct ChatLine {
    std::string text;
    std::string sides;
    ColourPair colours{-1, -1};
};

bool ansi_caller()
{
    return door.ansi_enabled != 0;
}

void paint_in(ChatLine& line, ColourPair colours)
{
    if (line.colours.foreground == colours.foreground &&
        line.colours.background == colours.background)
        return;
    line.colours = colours;
    apply_colour_pair_direct(colours);
}

ColourPair colours_of(char side)
{
    return side == static_cast<char>(Side::sysop) ? SYSOP_COLOURS : CALLER_COLOURS;
}

void new_line(ChatLine& line)
{
    print_direct("\r\n");
    line.text.clear();
    line.sides.clear();
}

void put_character(ChatLine& line, char side, char ch)
{
    paint_in(line, colours_of(side));
    print_direct(std::string_view(&ch, 1));
    line.text.push_back(ch);
    line.sides.push_back(side);
}

// A full row: its last word goes on to the next row with the new
// character; a row that is one word breaks where it is full.
void wrap(ChatLine& line)
{
    const std::size_t blank = line.text.rfind(' ');
    std::string word;
    std::string sides;
    if (blank != std::string::npos) {
        word = line.text.substr(blank + 1);
        sides = line.sides.substr(blank + 1);
        erase_back(static_cast<std::int16_t>(word.size()));
    }
    new_line(line);
    for (std::size_t i = 0; i < word.size(); ++i)
        put_character(line, sides[i], word[i]);
}

void type_character(ChatLine& line, Side side, char ch)
{
    if (line.text.size() == LINE_WIDTH) {
        if (ch == ' ') {
            new_line(line); // the blank ends the row
            return;
        }
        wrap(line);
    }
    put_character(line, static_cast<char>(side), ch);
}

void take_key(ChatLine& line, Side side, const std::string& key)
{
    if (key.size() != 1)
        return; // cursor and function keys mean nothing here
    const char ch = key[0];
    if (ch == '\b' || ch == CALLER_DELETE) {
        if (!line.text.empty()) {
            line.text.pop_back();
            line.sides.pop_back();
            erase_back(1);
        }
    } else if (ch == '\r') {
        new_line(line);
    } else if (static_cast<unsigned char>(ch) >= ' ') {
        type_character(line, side, ch);
    }
}

// Both screens clear to the title and the rows the chat scrolls in; a
// caller without ANSI gets the title as a line.
void open_chat_screen(ChatLine& line)
{
    screen_set_window(1, LAST_TEXT_ROW);
    screen_clear_window();
    send_to_caller(ansi_caller() ? CLEAR_AND_HOME : "\r\n");
    std::string title(CHAT_TITLE);
    title = centre_text(title);
    title.resize(LINE_WIDTH, ' ');
    paint_in(line, TITLE_COLOURS);
    print_direct(title);
    paint_in(line, DEFAULT_COLOUR_PAIR);
    screen_set_window(FIRST_TEXT_ROW, LAST_TEXT_ROW);
    screen_move_cursor(FIRST_TEXT_ROW, 1);
    if (ansi_caller())
        send_to_caller(ansi_scroll_region(FIRST_TEXT_ROW, LAST_TEXT_ROW) +
                       ansi_cursor_position(FIRST_TEXT_ROW, 1));
    else
        send_to_caller("\r\n");
}

void close_chat_screen(const LocalScreen& before)
{
    screen_restore(before);
    // The caller's rows 1-24 and cursor as the model holds them, the whole
    // screen scrolling again.
    send_to_caller(ansi_caller() ? ansi_scroll_region(0, 0) +
                                       caller_repaint({1, 1, LAST_TEXT_ROW, SCREEN_COLUMNS}) +
                                       caller_cursor_and_colour()
                                 : "\r\n");
}

// The chat's keys until the sysop's ESC; the caller's only while a caller is
// on the line.
void run_chat(ChatLine& line)
{
    const std::string escape(1, KEY_ESC);
    for (;;) {
        if (carrier_check(door.trap_events) == 0 || console_was_dropped())
            return;
        // The ESC stays with the keyboard until both screens are back: a
        // caller who reads nothing then holds up no output of the chat.
        if (keyboard_peek_key() == escape)
            return;
        const std::string local = keyboard_read_key();
        if (!local.empty()) {
            take_key(line, Side::sysop, local);
            continue;
        }
        if (output_route().caller == CallerSide::line) {
            const std::string remote = remote_read_key();
            if (!remote.empty()) {
                take_key(line, Side::caller, remote);
                continue;
            }
        }
        idle_until(NO_DEADLINE);
    }
}

} // namespace

void sysop_chat()
{
    WaitRules& rules = door.wait_rules;
    const Flag was_held = rules.held;
    const Flag was_direct = door.direct_local_output;
    const LocalScreen before = local_screen();
    const double began = clock_monotonic();
    // The chat owns the model: no status note redraws it meanwhile.
    rules.note.clear();
    rules.held = FLAG_ON;
    door.direct_local_output = FLAG_ON;
    ChatLine line;
    open_chat_screen(line);
    run_chat(line);
    close_chat_screen(before);
    if (keyboard_peek_key() == std::string(1, KEY_ESC))
        keyboard_read_key();
    door.direct_local_output = was_direct;
    rules.held = was_held;
    // The caller's time stood still; the idle count starts again.
    door.time_limit_end += static_cast<std::int32_t>(round_half_away(clock_monotonic() - began));
    note_input();
}

} // namespace kestrel
