/*
 * Gets one choice from the caller, as a character of a key set or as an item index. A hotkey menu
 * shows a file or a text and then waits, unless a key typed during the file has already answered.
 * A lightbar menu is checked and its start clamped first; then the ANSI branch draws the box and
 * loops over keys, while the other prints a numbered list and asks once. Nothing is kept between
 * calls.
 */
#include "kestrel/veldcom/menus.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/veldcom/ansi.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/internal/file_play.h"
#include "kestrel/veldcom/key_waits.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/line_input.h"
#include "kestrel/veldcom/output.h"
#include "kestrel/veldcom/text_colour.h"
#include "kestrel/veldcom/text_file.h"
#include "kestrel/veldcom/text_services.h"

#include <algorithm>

namespace kestrel {

namespace {

constexpr std::size_t CALLER_ROWS = 24;
constexpr std::size_t CALLER_COLUMNS = 80;
constexpr char ESC = '\x1b';
// Above this many items the numbered list takes a typed number and Enter.
constexpr std::size_t SINGLE_DIGIT_ITEMS = 9;

std::size_t widest_item(const LightbarMenu& menu)
{
    std::size_t widest = 0;
    for (const MenuItem& item : menu.items)
        widest = std::max(widest, strip_colour_codes(item.text).size());
    return widest;
}

void check_fits(const LightbarMenu& menu)
{
    // The last row and column of the box, borders included: from top 1, 22 items end on row 24 and
    // a 23rd is refused. A negative top or left would wrap in these unsigned sums, so the test
    // below looks at both directly.
    const std::size_t bottom = static_cast<std::size_t>(menu.top) + menu.items.size() + 1;
    const std::size_t right = static_cast<std::size_t>(menu.left) + widest_item(menu) + 3;
    if (menu.items.empty() || menu.top < 1 || menu.left < 1 || bottom > CALLER_ROWS ||
        right > CALLER_COLUMNS)
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
}

void draw_item(const LightbarMenu& menu, std::size_t index, bool under_bar)
{
    const std::string text = strip_colour_codes(menu.items[index].text);
    door_locate(static_cast<std::int16_t>(menu.top + 1 + index),
                static_cast<std::int16_t>(menu.left + 1));
    if (under_bar)
        door_set_colour(menu.bar_foreground, menu.bar_background);
    else
        door_set_colour(menu.foreground, menu.background);
    // Pads each item to the widest plus two, so the bar has one length and a redraw covers the old
    // colours fully: with a widest of 5, "Quit" gets one blank before and two after, 7 columns.
    door_print(" " + text + std::string(widest_item(menu) - text.size() + 1, ' '));
}

void draw_menu(const LightbarMenu& menu, std::size_t bar)
{
    const auto rows = static_cast<std::int16_t>(menu.items.size() + 2);
    const auto columns = static_cast<std::int16_t>(widest_item(menu) + 4);
    draw_box(menu.top, menu.left, static_cast<std::int16_t>(menu.top + rows),
             static_cast<std::int16_t>(menu.left + columns), menu.foreground, menu.background);
    for (std::size_t index = 0; index < menu.items.size(); ++index)
        draw_item(menu, index, index == bar);
}

// The item whose hotkey key is, or the number of items for none.
std::size_t item_of_hotkey(const LightbarMenu& menu, const std::string& key)
{
    const auto found =
        std::find_if(menu.items.begin(), menu.items.end(), [&](const MenuItem& item) {
            // An item without a hotkey hands over '\0', and the answer '\0' means no match, so no
            // key can choose it. Of two items with the same hotkey the first wins.
            return key_answer(std::string_view(&item.hotkey, 1), key) != '\0';
        });
    return static_cast<std::size_t>(found - menu.items.begin());
}

int moved_bar(const std::string& key, int bar, int count)
{
    // Adding count first keeps the remainder from going negative: with 4 items, Up from item 0
    // gives (0 + 3) % 4 = 3.
    if (key == KEY_UP)
        return (bar + count - 1) % count;
    if (key == KEY_DOWN)
        return (bar + 1) % count;
    if (key == KEY_HOME || key == KEY_PAGE_UP)
        return 0;
    if (key == KEY_END || key == KEY_PAGE_DOWN)
        return count - 1;
    return bar;
}

int choose_with_bar(const LightbarMenu& menu, int bar)
{
    const int count = static_cast<int>(menu.items.size());
    for (;;) {
        const std::string key = door_wait_key();
        // An empty key means the caller is gone and the trap let the wait return; it must end the
        // loop here, as ESC does.
        if (key.empty() || key == std::string(1, ESC))
            return MENU_LEFT;
        if (key == "\r")
            return bar;
        const std::size_t hotkey_item = item_of_hotkey(menu, key);
        if (hotkey_item < menu.items.size())
            return static_cast<int>(hotkey_item);
        const int moved = moved_bar(key, bar, count);
        // An unknown key, or Up in a menu of one item, leaves the bar in place and draws nothing.
        // Otherwise just the two rows concerned are redrawn.
        if (moved != bar) {
            draw_item(menu, static_cast<std::size_t>(bar), false);
            draw_item(menu, static_cast<std::size_t>(moved), true);
            bar = moved;
        }
    }
}

int lightbar_with_ansi(const LightbarMenu& menu, int start)
{
    draw_menu(menu, static_cast<std::size_t>(start));
    const int chosen = choose_with_bar(menu, start);
    door_set_colour(DEFAULT_COLOUR_PAIR.foreground, DEFAULT_COLOUR_PAIR.background);
    door_locate(static_cast<std::int16_t>(menu.top + menu.items.size() + 2), 1);
    return chosen;
}

int numbered_list(const LightbarMenu& menu)
{
    std::string keys;
    for (std::size_t index = 0; index < menu.items.size(); ++index) {
        door_print(std::to_string(index + 1) + ") " + strip_colour_codes(menu.items[index].text));
        door_newline();
        if (menu.items[index].hotkey != '\0')
            keys += menu.items[index].hotkey;
    }
    const std::string prompt = "Choose 1-" + std::to_string(menu.items.size());
    if (menu.items.size() > SINGLE_DIGIT_ITEMS) {
        // Two digits are enough, as check_fits lets no more than 22 items through. With digits
        // alone accepted and a length of 2, std::stoi can neither fail nor overflow; the empty
        // line it could not take becomes 0, which is not listed.
        const std::string typed = line_input("", prompt + ", Enter alone leaves:", 2, "0123456789");
        door_newline();
        const int number = typed.empty() ? 0 : std::stoi(typed);
        const bool listed = number >= 1 && number <= static_cast<int>(menu.items.size());
        return listed ? number - 1 : MENU_LEFT;
    }
    door_print(prompt + " (ESC leaves): ");
    keys += std::string_view("123456789").substr(0, menu.items.size());
    keys += ESC;
    const char answer = door_get_answer(keys);
    door_newline();
    if (answer >= '1' && answer <= '9')
        return answer - '1';
    // An answer that is no item's hotkey, such as ESC, comes back as the number of items and so
    // turns into MENU_LEFT.
    const std::size_t hotkey_item = item_of_hotkey(menu, std::string(1, answer));
    return hotkey_item < menu.items.size() ? static_cast<int>(hotkey_item) : MENU_LEFT;
}

} // namespace

char hotkey_menu(const ScreenFile& screen, std::string_view keys, char enter_default)
{
    const std::string name = screen_file_name(screen.base_name);
    if (name.empty()) {
        show_screen_file(screen.base_name); // reports it missing
    } else {
        // The predicate stops the file at the first key of the set. enter_default plays no part
        // here; it counts only in the wait after the file.
        const FilePlayEnd end = play_file(
            name, [&](const std::string& key) { return key_answer(keys, key) != '\0'; }, 0);
        if (!end.key.empty())
            return key_answer(keys, end.key);
    }
    return door_get_answer(keys, enter_default);
}

char hotkey_menu(std::string_view text, std::string_view keys, char enter_default)
{
    door_print_markup(text);
    return door_get_answer(keys, enter_default);
}

int lightbar_menu(const LightbarMenu& menu, int start)
{
    // Must come before the clamp: it refuses an empty menu, for which the upper bound would be -1,
    // below the lower one. A start of 9 with 4 items becomes 3.
    check_fits(menu);
    start = std::clamp(start, 0, static_cast<int>(menu.items.size()) - 1);
    return door.ansi_enabled ? lightbar_with_ansi(menu, start) : numbered_list(menu);
}

} // namespace kestrel
