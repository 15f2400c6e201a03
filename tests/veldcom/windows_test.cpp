// Windows and the message editor refuse places off the screen the library
// keeps; a window closed puts back the local screen exactly, nested or not.
#include "kestrel/veldcom/windows.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/colour_names.h"
#include "kestrel/veldcom/message_editor.h"
#include "kestrel/veldcom/output.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/raised_error.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Gives the tests ANSI on, direct local output and a scripted caller's line whose sent text can be
// checked.
class WindowsTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        door.ansi_enabled = true;
        door.direct_local_output = true;
        open_scripted_line();
    }
};

TEST_F(WindowsTest, AFrameOffTheScreenOrWithoutAnInsideIsRefused)
{
    // Fields run top, left, bottom, right. Each frame breaks one rule: top 0, left 0, bottom 25,
    // right 81, then rows 3-4 and columns 3-4, which hold two borders with nothing between them.
    const WindowFrame frames[] = {
        {0, 1, 5, 10, "", 15, 1},  {1, 0, 5, 10, "", 15, 1}, {20, 1, 25, 10, "", 15, 1},
        {1, 75, 5, 81, "", 15, 1}, {3, 3, 4, 10, "", 15, 1}, {3, 3, 10, 4, "", 15, 1},
    };
    for (const WindowFrame& frame : frames)
        EXPECT_EQ(raised_error_number([&] { window_open(frame); }), ERR_ILLEGAL_FUNCTION_CALL)
            << frame.top << "," << frame.left << "-" << frame.bottom << "," << frame.right;
    // A refusal has to come before any drawing, so the caller never receives part of a bad frame.
    EXPECT_EQ(scripted_line().sent, "");
    // The whole of rows 1-24 and columns 1-80 is still accepted; 0 means no error was raised.
    EXPECT_EQ(raised_error_number([] { window_open({1, 1, 24, 80, "Whole", 15, 1}); }), 0);
}

TEST_F(WindowsTest, ClosingInTheReverseOrderPutsTheScreenBackExactly)
{
    door_print(COLOUR_YELLOW + "Under the windows" + COLOUR_GREY);
    const LocalScreen page = local_screen();
    const DoorWindow outer = window_open({1, 1, 10, 40, "Outer", 15, 1});
    window_print(outer, 2, "Inside");
    const LocalScreen with_outer = local_screen();
    // Overlaps the outer window on rows 5-10, columns 20-40, so closing it must bring back part of
    // that window, not the bare page.
    const DoorWindow inner = window_open({5, 20, 15, 70, "Inner", 14, 4});
    window_close(inner);
    EXPECT_EQ(local_screen(), with_outer);
    window_close(outer);
    EXPECT_EQ(local_screen(), page);
}

TEST_F(WindowsTest, AnAreaOffTheScreenOrOfNoLinesIsRefused)
{
    // In turn: top 0, bottom 25, top 6 below bottom 5, no lines, width 0 and width 80.
    const MessageArea areas[] = {
        {0, 5, 10, 79}, {3, 25, 10, 79}, {6, 5, 10, 79},
        {3, 5, 0, 79},  {3, 5, 10, 0},   {3, 5, 10, 80},
    };
    for (const MessageArea& area : areas)
        EXPECT_EQ(raised_error_number([&] { edit_message(area); }), ERR_ILLEGAL_FUNCTION_CALL)
            << area.top << "-" << area.bottom << " " << area.max_lines << "x" << area.width;
}

} // namespace
