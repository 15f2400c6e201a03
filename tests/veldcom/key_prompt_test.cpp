/*
 * Runs press_any_key against the scripted line and checks the bytes it sends: a colour reset,
 * blanks that centre the prompt, the prompt itself, and one ERASE for each blank and visible
 * character once a key comes. The key may come from the local keyboard or the caller. A lost
 * carrier ends the wait with nothing erased.
 */
#include "kestrel/veldcom/key_prompt.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/screen.h"
#include "support/control_codes.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/timed_keyboard.h"

#include <deque>
#include <string>

using namespace kestrel;

namespace {

std::string erased(std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += ERASE;
    return bytes;
}

using KeyPromptTest = AnsiLineTest;

TEST_F(KeyPromptTest, ThePagesPromptIsCentredAndErasedWholly)
{
    door.key_prompt = C + "3-=" + C + "2<<" + C + "7SLAP THAT KEY" + C + "2>>" + C + "3=-";
    timed_keyboard_install({{3.0, "x"}});
    press_any_key();

    const std::string magenta = ESC + "[0;35;40m";
    const std::string yellow = ESC + "[0;1;33;40m";
    const std::string blue = ESC + "[0;34;40m";
    // Without its colour codes the prompt is 21 characters wide, so 39 - 21 / 2 gives 29 blanks,
    // and 29 + 21 = 50 positions are erased.
    EXPECT_EQ(scripted_line().sent, ESC + "[0m" + std::string(29, ' ') + magenta + "-=" + yellow +
                                        "<<" + blue + "SLAP THAT KEY" + yellow + ">>" + magenta +
                                        "=-" + erased(50));
    EXPECT_EQ(screen_row_text(1), std::string(80, ' '));
    EXPECT_EQ(screen_cursor_row(), 1);
    EXPECT_EQ(screen_cursor_column(), 1);
    // It waited without spinning.
    EXPECT_GT(fake_clock().idle_calls, 100);
}

TEST_F(KeyPromptTest, AnEmptyPromptBecomesTheDefaultAndStays)
{
    door.key_prompt.clear();
    timed_keyboard_install({{0.0, std::string("\0;", 2)}}); // an extended key counts
    press_any_key();
    EXPECT_EQ(door.key_prompt, DEFAULT_KEY_PROMPT);

    const std::string visible = "Press <ANY KEY> To Continue";
    const std::size_t pad = 39 - visible.size() / 2;
    const std::string& sent = scripted_line().sent;
    EXPECT_EQ(sent.substr(0, 4 + pad), ESC + "[0m" + std::string(pad, ' '));
    // ERASE is 3 bytes, so for 27 visible characters behind 26 blanks the last 159 bytes must be
    // erasures.
    EXPECT_EQ(sent.substr(sent.size() - 3 * (pad + visible.size())), erased(pad + visible.size()));
    EXPECT_EQ(screen_cursor_column(), 1);
}

TEST_F(KeyPromptTest, ACallersKeyEndsTheWaitToo)
{
    door.key_prompt = "Go";
    scripted_line().incoming.push_back('k');
    press_any_key();
    EXPECT_TRUE(scripted_line().incoming.empty());
    EXPECT_EQ(scripted_line().sent, ESC + "[0m" + std::string(38, ' ') + "Go" + erased(40));
}

TEST_F(KeyPromptTest, ACallersCursorKeyIsOneKey)
{
    door.key_prompt = "Go";
    for (char byte : std::string("\x1b[Ab"))
        scripted_line().incoming.push_back(static_cast<unsigned char>(byte));
    press_any_key();
    // The three bytes of the cursor sequence are taken together as one key, which leaves the b for
    // the next read.
    EXPECT_EQ(scripted_line().incoming, std::deque<unsigned char>{'b'});
}

// Returning from the trap lets press_any_key go on after the carrier loss instead of ending the
// door.
void let_the_door_go_on(int) {}

TEST_F(KeyPromptTest, ALostCarrierWithEventsTrappedLeavesThePromptShown)
{
    door.key_prompt = "Go";
    door.trap_events = FLAG_ON;
    set_numbered_error_trap(let_the_door_go_on);
    // The carrier goes after 44 bytes: 4 of colour reset, 38 blanks and the 2 of "Go". No erasing
    // byte may follow, so the prompt stays on the screen.
    scripted_line().drop_carrier_after = 4 + 38 + 2;
    press_any_key();
    EXPECT_EQ(screen_row_text(1).substr(38, 2), "Go");
    EXPECT_EQ(scripted_line().sent.size(), 44u);
}

} // namespace
