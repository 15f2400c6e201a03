// A door on the library for the end-to-end tests of what door authors call
// first: formatted colour text, colours, the key waits, screen files, menus
// and the door's log. It does what its second argument names and shows the
// result on a line of its own.
//
//   author_door DROP-FILE printf|colour|key|timeout|clear|answer|yesno|
//                         screen|more|hotkey|hotkey-text|lightbar|terminal|log
//                         [trap]
//
// With "trap" it turns trap_events on and its trap lets every operation go
// on, so a hang-up shows what the wait answered.
#include <kestrel/door.h>

#include <string>
#include <string_view>

using namespace kestrel;

namespace {

constexpr const char* TITLE = "AUTHOR DOOR";
constexpr int TIMEOUT_SECONDS = 1;

// A key as text: control bytes as ^ and their number.
std::string shown(std::string_view key)
{
    std::string text;
    for (const unsigned char byte : key)
        text += byte < ' ' ? "^" + std::to_string(byte) : std::string(1, static_cast<char>(byte));
    return text;
}

// With the trap on the caller may be gone, so the result goes to the log.
void result(std::string_view text)
{
    const std::string line = "Result: [" + shown(text) + "]";
    door_newline();
    door_print(line);
    door_newline();
    if (door.trap_events)
        door_log(line);
}

LightbarMenu sample_menu()
{
    LightbarMenu menu;
    menu.top = 5;
    menu.left = 10;
    menu.items = {
        {"Read messages", 'R'}, {"Write a message", 'W'}, {"Who is on", '\0'}, {"Goodbye", 'G'}};
    return menu;
}

void run(std::string_view what)
{
    if (what == "printf") {
        door_printf("`bright red on blue`Hi {:<6}|`reset` {:>9L} ``{}``", "a`b", 1234567, 42);
        result("printed");
    } else if (what == "colour") {
        door_set_colour(PC_CYAN);
        door_print("cyan ");
        door_set_colour(PC_YELLOW + PC_BLINK, PC_RED);
        door_print("blinking yellow on red");
        door_set_colour(PC_DARK_GREY);
        door_print(" dark grey");
        door_set_colour(PC_GREY);
        result("coloured");
    } else if (what == "key") {
        door_print("Press a key:");
        result(door_wait_key());
    } else if (what == "timeout") {
        door_print("Waiting a second:");
        result(door_wait_key(TIMEOUT_SECONDS));
    } else if (what == "clear") {
        // The caller types a line and more keys in one go: those after the
        // Enter are typed ahead.
        field_input("", "Type:", 10);
        door_clear_keys();
        door_print("Cleared, press a key:");
        result(door_wait_key());
    } else if (what == "answer") {
        door_print("Pick A, B or C (Enter: B):");
        result(std::string(1, door_get_answer("aBc", 'B')));
    } else if (what == "yesno") {
        result(door_yes_no("Continue", false) ? "yes" : "no");
    } else if (what == "screen") {
        result(show_screen_file("screen") ? "whole" : "not whole");
    } else if (what == "more") {
        result(show_screen_file("long", MorePrompt::on) ? "whole" : "stopped");
    } else if (what == "hotkey") {
        result(std::string(1, hotkey_menu(ScreenFile{"menu"}, "RWG", 'R')));
    } else if (what == "hotkey-text") {
        result(std::string(1, hotkey_menu("`yellow`(R)ead (W)rite (G)oodbye:`reset` ", "RWG")));
    } else if (what == "lightbar") {
        result(std::to_string(lightbar_menu(sample_menu(), 1)));
    } else if (what == "terminal") {
        ask_caller_terminal();
        const TerminalAnswers& terminal = door.terminal;
        door_printf("Terminal: ansi {} rows {} columns {} utf8 {} ansi_enabled {}\r\n",
                    terminal.ansi != 0, terminal.rows, terminal.columns, terminal.utf8 != 0,
                    door.ansi_enabled != 0);
        door_print("Box: \xc4\xc4 then a key:");
        result(door_wait_key());
    } else if (what == "log") {
        door_log("Node " + std::to_string(door.node_number) + " \x1b[2J called");
        result("logged");
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 2 ? argv[2] : "printf";
    const bool trap = argc > 3 && std::string_view(argv[3]) == "trap";
    return door_run(argc, argv, TITLE, [&] {
        if (trap) {
            door.trap_events = FLAG_ON;
            set_numbered_error_trap([](int) {});
        }
        door_print("Ready.");
        door_newline();
        run(what);
        door_print("Done.");
        door_newline();
    });
}
