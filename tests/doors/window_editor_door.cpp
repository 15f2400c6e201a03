// A door on the library for the end-to-end tests of its windows and its
// message editor: a page, then what its second argument names.
//
//   window_editor_door DROP-FILE windows|editor
//
// windows: an outer window over the page and an inner one over both, each
// closed after a key; then "Windows closed" and a key.
// editor: a message edited from one line the door gives, its lines (or
// "Aborted") then written to message.txt; the screens stay as the editor
// left them.
#include <kestrel/door.h>

#include <string>
#include <string_view>
#include <vector>

using namespace kestrel;

namespace {

constexpr const char* TITLE = "WINDOW DOOR";

void wait_for_key()
{
    std::string key;
    while ((key = door_inkey()).empty())
        door_idle(1000);
}

void draw_page()
{
    door_cls();
    door_print(COLOUR_BRIGHT_CYAN + "The page under the windows" + COLOUR_GREY);
    door_newline();
    for (int row = 2; row <= 12; ++row) {
        door_print(COLOUR_YELLOW + "Row " + std::to_string(row) + " of the page, " + COLOUR_GREEN +
                   "in two colours" + COLOUR_GREY);
        door_newline();
    }
}

void show_windows()
{
    const DoorWindow outer = window_open({3, 10, 12, 60, "Outer", PC_WHITE, PC_BLUE});
    window_print(outer, 1, "The outer window");
    wait_for_key();
    const DoorWindow inner = window_open({6, 30, 10, 75, "Inner", PC_YELLOW, PC_RED});
    window_print(inner, 1,
                 COLOUR_BRIGHT_GREEN + "The inner window, its line cut at its frame, no further");
    wait_for_key();
    window_close(inner);
    wait_for_key();
    window_close(outer);
    door_print("Windows closed");
    wait_for_key();
}

void edit_a_message()
{
    door_cls();
    door_print("Ctrl-Z saves, ESC aborts");
    door_newline();
    const EditedMessage message = edit_message({3, 8, 6, 40}, {"First line"});
    const FileHandle saved = file_open_write("message.txt");
    if (!message.saved)
        file_write(saved, "Aborted\r\n");
    for (const std::string& line : message.lines)
        file_write(saved, line + "\r\n");
    file_close(saved);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view what = argc > 2 ? argv[2] : "";
    return door_run(argc, argv, TITLE, [what] {
        if (what == "editor") {
            edit_a_message();
            return;
        }
        draw_page();
        wait_for_key();
        show_windows();
    });
}
