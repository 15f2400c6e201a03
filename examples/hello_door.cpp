// A small door on the library, for sysops and door authors to see it at
// work: it reads the caller from CHAIN.TXT, shows an ANSI screen on the
// caller's terminal and the sysop's screen at once, asks the caller's name
// with field_input (time limit and status line kept) and answers.
//
//   hello_door CHAIN.TXT [screen]     the screen defaults to welcome.ans
#include "platform/console.h"
#include "platform/files.h"
#include "platform/signals.h"
#include <kestrel/door.h>

#include <cstdint>
#include <string>

namespace {

constexpr const char* DOOR_TITLE = "HELLO DOOR 1.00";
constexpr const char* DEFAULT_SCREEN = "welcome.ans";
constexpr std::int16_t DEFAULT_COM_PORT = 2;
constexpr std::int16_t NAME_LENGTH = 30;
constexpr std::int16_t QUESTION_ROW = 19;
constexpr std::int16_t BLANK_SKIPS_THE_SCREEN = -1;

// The caller's record and the line's settings from CHAIN.TXT; a connection
// rate of 0 runs the door locally.
void read_the_caller()
{
    read_chain_txt();
    door.baud_rate = door.caller_baud == 0 ? 0 : door.port_speed;
    if (door.com_port == 0)
        door.com_port = DEFAULT_COM_PORT;
    door.ansi_enabled = door.caller_ansi;
}

void open_the_line()
{
    door.direct_local_output = FLAG_ON;
    door.status_line_on = FLAG_ON;
    door.port_number = door.com_port;
    door.use_fossil = 1;
    door.data_bits = 8;
    start_time_limit(door.seconds_left);
    door_init();
    draw_status_line();
}

void show_welcome(const std::string& screen)
{
    if (!door.ansi_enabled) {
        door_print("Welcome to the KESTREL door library.");
        door_newline();
        return;
    }
    door_cls();
    show_text_file(screen, BLANK_SKIPS_THE_SCREEN);
    door_locate(QUESTION_ROW, 1);
}

void ask_and_answer()
{
    std::string name;
    std::int16_t max_length = NAME_LENGTH;
    std::string allowed; // the default set
    const std::string question =
        COLOUR_CODE + std::string("2What should we call you?") + COLOUR_CODE + "0";
    field_input("", question, name, max_length, allowed);
    proper_case(name);
    door_newline();
    if (name.empty())
        type_slowly("A quiet one. Fair enough.");
    else
        type_slowly("Pleased to meet you, " + name + "!");
    door_newlines(2);
    press_any_key();
}

} // namespace

int main(int argc, char** argv)
{
    process_set_arguments(argc, argv);
    process_install_last_resort();
    signals_install();
    files_set_end_action(door_shutdown);
    clock_mark_start();
    console_open(ConsoleChoice::from_environment);
    const std::string screen = argc > 2 ? argv[2] : DEFAULT_SCREEN;
    try {
        door.status_fg = 14;
        door.status_bg = 1;
        door.door_title = DOOR_TITLE;
        read_the_caller();
        open_the_line();
        show_welcome(screen);
        ask_and_answer();
        door_shutdown();
    } catch (const DoorEnd& end) {
        return end.exit_status;
    } catch (const RuntimeError& failure) {
        process_stop_plainly(std::string("hello_door stopped: ") + failure.what());
    }
}
