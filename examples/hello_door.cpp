// A small door on the library, for sysops and door authors to see it at
// work: it reads the caller from the drop file the board names, shows an ANSI
// screen on the caller's terminal and the sysop's screen at once, asks the
// caller's name with field_input (time limit and status line kept) and
// answers.
//
//   hello_door [DROP FILE] [screen]     CHAIN.TXT, DOOR.SYS, DORINFO1.DEF or
//                                       DOOR32.SYS, by name or path; the
//                                       screen defaults to welcome.ans. The
//                                       board may put the drop file and
//                                       --line= anywhere: the screen is the
//                                       argument left besides them
#include <kestrel/door.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

constexpr const char* DOOR_TITLE = "HELLO DOOR 1.00";
constexpr const char* DEFAULT_SCREEN = "welcome.ans";
constexpr std::int16_t NAME_LENGTH = 30;
constexpr std::int16_t QUESTION_ROW = 19;
constexpr std::int16_t BLANK_SKIPS_THE_SCREEN = -1;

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
    const std::string question = COLOUR_YELLOW + "What should we call you?" + COLOUR_GREY;
    // Any of the editor's default set of characters, "mARA" shown as "Mara".
    const std::string name = proper_cased(field_input("", question, NAME_LENGTH));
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
    const std::vector<std::string> own = door_arguments(argc, argv);
    const std::string screen = own.empty() ? DEFAULT_SCREEN : own.front();
    return door_run(argc, argv, DOOR_TITLE, [&screen] {
        show_welcome(screen);
        ask_and_answer();
    });
}
