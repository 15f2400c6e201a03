// What the caller's terminal shows against what the sysop's screen shows,
// after a run of the output operations on a scripted line.
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/ansi.h"
#include "kestrel/veldcom/key_prompt.h"
#include "kestrel/veldcom/line_input.h"
#include "kestrel/veldcom/output.h"
#include "kestrel/veldcom/text_services.h"
#include "support/caller_terminal.h"
#include "support/control_codes.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"

#include <string>
#include <vector>

using namespace kestrel;

namespace {

void type_on_the_line(const std::string& keys)
{
    for (char key : keys)
        scripted_line().incoming.push_back(static_cast<unsigned char>(key));
}

// A page that uses every kind of output: clear, boxes, every colour code,
// rainbow text, a masked input with an erase, the key prompt, a wrapped
// line and a scroll of the whole screen.
void draw_the_test_page()
{
    door_cls();
    door_locate(1, 1);
    draw_box(2, 10, 6, 40, 15, 1);
    door_locate(3, 12);
    door_print(C + "AYellow on blue" + C + "0");
    door_locate(8, 1);
    for (char code : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ["))
        door_print(C + code + code);
    door_print(C + "0");
    draw_box(10, 60, 12, 63, 0, 0); // black on black
    std::int16_t foreground = RAINBOW_FIRST;
    door_locate(13, 1);
    door_print_rainbow("Rainbow text, blanks and all!", foreground, 0);
    door_locate(15, 1);
    door_print(C + "4NUL>" + std::string(1, '\0'));
    door_locate(15, 6);
    door_print("<" + C + "0");
    door_locate(17, 1);
    door_print(C + "2Password: " + C + "0");
    type_on_the_line("pw\x08"
                     "d\r");
    std::int16_t max_length = 8;
    timed_line_input("*", 60, max_length);
    door_locate(19, 1);
    door_print(C + "9" + std::string(100, '=') + C + "0");
    door_locate(22, 1);
    door.key_prompt = C + "3-=" + C + "2<<" + C + "7SLAP THAT KEY" + C + "2>>" + C + "3=-";
    type_on_the_line("k");
    press_any_key();
    door_print(C + "0");
    door_locate(25, 1);
    door_print(C + "5bottom line" + C + "0");
    door_newline(); // scrolls both screens by one row
}

class CallerScreenTest : public DoorTest {};

TEST_F(CallerScreenTest, TheCallerSeesWhatTheSysopSees)
{
    door.ansi_enabled = FLAG_ON;
    use_local_output(LocalOutput::direct);
    open_scripted_line();
    draw_the_test_page();

    CallerTerminal terminal;
    terminal.feed(scripted_line().sent);

    // Rows below are those after the final scroll, one above where drawn.
    std::vector<CellDifference> by_design;
    // libvterm 0.1.4 has no concealed attribute: ESC[0;8m shows grey on
    // black where the PC shows black on black.
    for (int row : {9, 10}) {
        const std::u32string edge = row == 9 ? U"╔═╗" : U"╚═╝";
        for (int i = 0; i < 3; ++i)
            by_design.push_back({row, 60 + i, {edge[i], 0x00}, {edge[i], 0x07}});
    }
    // A terminal drops NUL; the PC draws a blank in the current colour.
    by_design.push_back({14, 5, {U' ', 0x1F}, {U' ', 0x07}});

    EXPECT_EQ(diff_against_screen(terminal), by_design);
    EXPECT_EQ(terminal.cursor_row(), screen_cursor_row());
    EXPECT_EQ(terminal.cursor_column(), screen_cursor_column());

    // The comparison is not vacuous: the page is there on both sides.
    EXPECT_EQ(terminal.cell(1, 10), (TerminalCell{U'╔', 0x1F}));
    EXPECT_EQ(terminal.cell(7, 7), (TerminalCell{U'6', 0x8C}));
    EXPECT_EQ(terminal.cell(16, 11), (TerminalCell{U'*', 0x07}));
    EXPECT_EQ(terminal.cell(16, 13), (TerminalCell{U' ', 0x07}));
    EXPECT_EQ(terminal.cell(24, 1), (TerminalCell{U'b', 0x02}));
}

} // namespace
