// A door on the library for the end-to-end tests of what every wait keeps
// (the time and idle limits, the sysop's keys, the chat): it draws a page and
// waits in the wait its second argument names.
//
//   wait_door DROP-FILE prompt|pause|idle|field [trap]
//
// With "trap" it turns trap_events on and its trap tells the caller the
// error's number and ends the door.
#include <kestrel/door.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace kestrel;

namespace {

constexpr const char* TITLE = "WAIT DOOR";
constexpr std::int16_t PAUSE_SECONDS = 600;
constexpr int IDLE_MS = 1000;
constexpr std::int16_t FIELD_LENGTH = 20;

void tell_trapped_error(int number)
{
    door_print("Trapped " + std::to_string(number));
    door_newline();
    door_shutdown();
}

// A page both screens show alike: colours, a box, text on several rows.
void draw_page()
{
    door_cls();
    door_print(std::string(1, COLOUR_CODE) + "1The page before the wait" + COLOUR_CODE + "0");
    door_newline();
    draw_box(3, 10, 7, 40, 14, 1);
    door_locate(4, 12);
    door_print(std::string(1, COLOUR_CODE) + "3Inside the box" + COLOUR_CODE + "0");
    door_locate(10, 1);
    door_print("Waiting: ");
}

std::string wait_in(std::string_view wait)
{
    if (wait == "pause") {
        pause_seconds(PAUSE_SECONDS);
        return "pause";
    }
    if (wait == "idle") {
        for (;;) {
            std::string key = door_inkey();
            if (!key.empty())
                return key;
            door_idle(IDLE_MS);
        }
    }
    if (wait == "field") {
        std::string text;
        std::int16_t length = FIELD_LENGTH;
        std::string allowed;
        field_input("", "Type:", text, length, allowed);
        return text;
    }
    press_any_key();
    return "prompt";
}

void show_key(const std::string& key)
{
    std::string shown;
    for (unsigned char byte : key)
        shown += byte < ' ' ? "^" + std::to_string(byte) : std::string(1, static_cast<char>(byte));
    door_newline();
    door_print("Wait over: " + shown);
    door_newline();
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> own = door_arguments(argc, argv);
    const std::string wait = own.empty() ? "prompt" : own[0];
    const bool trap = own.size() > 1 && own[1] == "trap";
    return door_run(argc, argv, TITLE, [&] {
        if (trap) {
            door.trap_events = FLAG_ON;
            set_numbered_error_trap(tell_trapped_error);
        }
        draw_page();
        show_key(wait_in(wait));
    });
}
