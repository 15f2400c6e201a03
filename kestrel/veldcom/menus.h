// Menus: a hotkey menu (a screen file or a text, then one key of a set) and
// a lightbar menu (items in a box, the bar moved with the cursor keys), on
// both screens. A caller without ANSI gets the lightbar's items as a
// numbered list.
#pragma once

#include "kestrel/veldcom/colour_names.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// A screen file by its base name (screen_file_name chooses NAME.ans or
// NAME.asc), for hotkey_menu.
struct ScreenFile {
    std::string base_name;
};

// Shows the screen file, then waits for one of keys (any case) and answers
// it as keys writes it, Enter answering enter_default unless that is '\0'.
// A key of the set typed while the file is still being shown stops it and
// is the answer, so a caller who knows the menu need not wait for it; other
// keys typed meanwhile are dropped. '\0' when the caller is gone and the
// trap let the wait return.
char hotkey_menu(const ScreenFile& screen, std::string_view keys, char enter_default = '\0');
// The same with a text shown (door_print_markup: colour markup and codes
// apply) in the file's place.
char hotkey_menu(std::string_view text, std::string_view keys, char enter_default = '\0');

struct MenuItem {
    std::string text;   // shown as it is, without colour codes
    char hotkey = '\0'; // chooses the item at once (any case); '\0' for none
};

struct LightbarMenu {
    std::vector<MenuItem> items;
    // The box's top left corner; the box is as wide as the longest item and
    // four columns more, and as high as the items and two rows more. It must
    // fit on the caller's 80 x 24.
    std::int16_t top = 1;
    std::int16_t left = 1;
    // The box and the items (door_set_colour's colours), and the bar.
    std::int16_t foreground = PC_GREY;
    std::int16_t background = PC_BLUE;
    std::int16_t bar_foreground = PC_BLACK;
    std::int16_t bar_background = PC_GREY;
};

// What lightbar_menu answers when the caller leaves with ESC.
constexpr int MENU_LEFT = -1;

// Draws the menu and lets the caller choose: Up and Down move the bar (past
// either end to the other), Home and End to the first and last item, Enter
// takes the item under the bar, an item's hotkey takes that item, ESC
// leaves. Answers the item's index (from 0) or MENU_LEFT; the bar starts on
// item start. Afterwards the cursor stands in column 1 below the box, in the
// default colour. Without ANSI the items are a numbered list and the caller
// types a number (or a hotkey; ESC, or Enter alone for ten items or more,
// leaves). MENU_LEFT too when the caller is gone and the trap let the wait
// return. A menu without items or too large for 80 x 24 raises 5.
int lightbar_menu(const LightbarMenu& menu, int start = 0);

} // namespace kestrel
