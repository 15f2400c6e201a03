/*
 * Checks the status line on row 25 of the local screen and the time and idle limits whose state it
 * shows. Each test sets fields of the shared door, moves a fake clock by hand, then compares the
 * screen row, the door's fields and the bytes a scripted line has sent. A limit is started with
 * start_time_limit and acted on by check_time_limit, or by the waits once keep_limits_in_waits has
 * been called. Calls that end the door go through run_door, so that its return value can be
 * compared.
 */
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/status_line.h"
#include "kestrel/doormdm/status_line.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/internal/wait_rules.h"
#include "kestrel/veldcom/key_prompt.h"
#include "kestrel/veldcom/keys.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/raised_error.h"

#include <limits>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

constexpr const char* TITLE = "KESTREL 3.00 Node (001)";
// Background in the high four bits, foreground in the low: 1 and 14, the colours SetUp puts in
// status_bg and status_fg. The two places must change together.
constexpr std::uint8_t STATUS_ATTRIBUTE = 0x1E; // yellow on blue

// Fills the gap with blanks to make exactly 80 characters. Both parts together must not exceed 80:
// the subtraction is unsigned and would wrap to a huge count.
std::string right_aligned(const std::string& left, const std::string& title)
{
    return left + std::string(80 - left.size() - title.size(), ' ') + title;
}

class StatusLineTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        door.status_fg = 14;
        door.status_bg = 1;
        door.direct_local_output = FLAG_ON;
        door.status_line_on = FLAG_ON;
        door.door_title = TITLE;
        door.user_name = "JOHN DOE";
        door.caller_baud = 2400;
        door.seconds_left = 3600;
    }

    // Starts the day-continuous clock at this time of day.
    static void clock_starts_at(double time_of_day)
    {
        // Set before the mark, as the limits are counted from the marked time: a start at 1000.6
        // with 60 seconds ends at 1061.
        fake_clock().time_of_day = time_of_day;
        clock_mark_start();
    }
};

TEST_F(StatusLineTest, ShowsNameRateMinutesAndTitleOnRow25)
{
    // A position and colour unlike the ones drawing uses, so the checks below can tell the
    // cursor's return from the colour's reset to 7 on 0.
    screen_move_cursor(7, 12);
    screen_set_colour(5, 0);
    draw_status_line();
    // \xB3 is the vertical bar of code page 437. The blank after it also ends the hex escape,
    // which would otherwise take in a following digit such as the 2 of 2400.
    EXPECT_EQ(screen_row_text(25),
              right_aligned("JOHN DOE \xB3 2400 Baud \xB3 60 Min. \xB3 ", TITLE));
    for (int column = 1; column <= 80; ++column)
        ASSERT_EQ(screen_cell(25, column).attribute, STATUS_ATTRIBUTE) << column;
    // The cursor goes back, the print window spares row 25, the colour is grey.
    const LocalScreen& screen = local_screen();
    EXPECT_EQ(screen.cursor_row, 7);
    EXPECT_EQ(screen.cursor_column, 12);
    EXPECT_EQ(screen.window_top, 1);
    EXPECT_EQ(screen.window_bottom, 24);
    EXPECT_EQ(screen.foreground, 7);
    EXPECT_EQ(screen.background, 0);
}

TEST_F(StatusLineTest, MinutesAreCutTowardZeroAndALocalCallerShowsLocal)
{
    // 119 / 60 gives 1 and 59 / 60 gives 0. For -119 the quotient is -1, not -2, and the line
    // shows it without its sign.
    const std::vector<std::pair<std::int32_t, std::string>> minutes = {
        {3600, "60"}, {119, "1"}, {59, "0"}, {0, "0"}, {-119, "1"}};
    door.caller_baud = 0;
    for (const auto& [seconds, shown] : minutes) {
        door.seconds_left = seconds;
        draw_status_line();
        EXPECT_EQ(screen_row_text(25),
                  right_aligned("JOHN DOE \xB3 (LOCAL) \xB3 " + shown + " Min. \xB3 ", TITLE))
            << seconds;
    }
}

TEST_F(StatusLineTest, ANameOfBlanksShowsNothingBeforeTheFirstSeparator)
{
    door.user_name = "";
    draw_status_line();
    // 14 characters reach just past the second separator; the blank before the first one stays
    // even with no name.
    EXPECT_EQ(screen_row_text(25).substr(0, 14), " \xB3 2400 Baud \xB3");
}

TEST_F(StatusLineTest, ATitleThatDoesNotFitIsCutAndStaysCut)
{
    door.user_name = std::string(30, 'N');
    door.caller_baud = 115200;
    door.seconds_left = 32767 * 60;
    // 30 for the name, 11 for the rate, 10 for the minutes and three separators of 3 make 60, so
    // 20 columns remain for the title.
    const std::string left =
        std::string(30, 'N') + " \xB3 115200 Baud \xB3 32767 Min. \xB3 "; // 60 characters
    door.door_title = "KESTREL 3.00 Node (a very long node name)";
    draw_status_line();
    // Drawing writes the cut title back to the door's own field, which is why the shorter line
    // below cannot bring the rest back.
    EXPECT_EQ(door.door_title, "KESTREL 3.00 Node (a");
    EXPECT_EQ(screen_row_text(25), left + "KESTREL 3.00 Node (a");

    // A shorter left part later still shows the cut title.
    door.user_name = "JO";
    draw_status_line();
    EXPECT_EQ(screen_row_text(25),
              right_aligned("JO \xB3 115200 Baud \xB3 32767 Min. \xB3 ", "KESTREL 3.00 Node (a"));
}

TEST_F(StatusLineTest, MinutesBeyondTheFieldShowAsItsLimit)
{
    // More than 22 days left is no failure: the 16-bit field saturates.
    const std::vector<std::pair<std::int32_t, std::string>> minutes = {
        {32767 * 60 + 59, "32767"},
        {32768 * 60, "32767"},
        {std::numeric_limits<std::int32_t>::max(), "32767"},
        {std::numeric_limits<std::int32_t>::min(), "32768"}};
    // 32767 * 60 + 59 still divides to 32767, while one second more gives 32768 and is held at the
    // limit. The lowest value is held at -32768 and appears without its sign.
    for (const auto& [seconds, shown] : minutes) {
        door.seconds_left = seconds;
        EXPECT_EQ(raised_error_number(draw_status_line), 0) << seconds;
        EXPECT_EQ(screen_row_text(25),
                  right_aligned("JOHN DOE \xB3 2400 Baud \xB3 " + shown + " Min. \xB3 ", TITLE))
            << seconds;
    }
}

TEST_F(StatusLineTest, WithoutDirectOutputNothingIsDrawnButClearingStillBlanks)
{
    // Drawn once while output is on, so there is an old line to keep. Had the second call drawn,
    // the row would read 1 Min. and the window would be 1 to 24.
    draw_status_line();
    door.direct_local_output = FLAG_OFF;
    screen_set_window(3, 20);
    door.seconds_left = 60;
    draw_status_line();
    EXPECT_EQ(screen_row_text(25),
              right_aligned("JOHN DOE \xB3 2400 Baud \xB3 60 Min. \xB3 ", TITLE));
    EXPECT_EQ(local_screen().window_top, 3);
    EXPECT_EQ(local_screen().window_bottom, 20);

    screen_move_cursor(9, 4);
    // Clearing ignores the switched-off output, puts the cursor back and opens the print window to
    // all 25 rows, row 25 included.
    clear_status_line();
    EXPECT_EQ(screen_row_text(25), std::string(80, ' '));
    EXPECT_EQ(screen_cell(25, 1).attribute, DEFAULT_ATTRIBUTE);
    EXPECT_EQ(local_screen().cursor_row, 9);
    EXPECT_EQ(local_screen().cursor_column, 4);
    EXPECT_EQ(local_screen().window_top, 1);
    EXPECT_EQ(local_screen().window_bottom, 25);
}

TEST_F(StatusLineTest, TheLimitEndsAtTheRoundedClockReading)
{
    clock_starts_at(1000.6);
    std::int32_t seconds = 60;
    start_time_limit(seconds);
    // 1000.6 rounds to 1001, and 60 more make 1061.
    EXPECT_EQ(door.time_limit_end, 1061);
    EXPECT_EQ(door.seconds_left, 60);
    EXPECT_EQ(seconds, 60);

    fake_clock_advance(60.3); // 1060.9
    // 1060.9 rounds to 1061, so no seconds are left, yet the door goes on: expiry goes by the
    // unrounded clock, which reaches 1061 only with the next step.
    check_time_limit();
    EXPECT_EQ(door.seconds_left, 0);

    fake_clock_advance(0.1); // 1061.0
    door.ansi_enabled = FLAG_ON;
    open_scripted_line();
    const double expired_at = fake_clock().monotonic;
    EXPECT_EQ(run_door(check_time_limit), 0);
    // With ANSI on, the text is sent in bold blinking red on black and the colours are reset after
    // it.
    const std::string expired = "\r\n\r\n\x1b[0;1;5;31;40mTime Has EXPIRED\x1b[0m\r\n\r\n";
    EXPECT_EQ(scripted_line().sent, expired);
    EXPECT_NE(screen_row_text(3).find("Time Has EXPIRED"), std::string::npos);
    // The two seconds' pause came before the end, and the status line is gone.
    EXPECT_NEAR(fake_clock().monotonic - expired_at, 2.0, 0.01);
    EXPECT_EQ(screen_row_text(25), std::string(80, ' '));
}

TEST_F(StatusLineTest, SecondsLeftFollowTheClock)
{
    clock_starts_at(5000.0);
    std::int32_t seconds = 600;
    start_time_limit(seconds);
    // The limit ends at 5600 and the steps add up: 5000.4 counts as 5000 and leaves 600, 5000.6 as
    // 5001 and leaves 599. The half at 5100.5 does not go up, so 500 stays until 5100.6.
    const std::vector<std::pair<double, std::int32_t>> readings = {
        {0.4, 600}, {0.2, 599}, {99.4, 500}, {0.5, 500}, {0.1, 499}};
    for (const auto& [step, left] : readings) {
        fake_clock_advance(step);
        check_time_limit();
        EXPECT_EQ(door.seconds_left, left) << fake_clock().monotonic;
    }
}

// The time of day starts again at 0 at midnight; the limit does not.
TEST_F(StatusLineTest, TheLimitKeepsCountingAcrossMidnight)
{
    clock_starts_at(86390.0); // 23:59:50
    std::int32_t seconds = 60;
    start_time_limit(seconds);
    // The two clocks are set apart because only the time of day wraps. The limit ends at 86390 +
    // 60 = 86450, and the continuous reading is now 86410, leaving 40.
    fake_clock().monotonic += 20;
    fake_clock().time_of_day = 10.0; // 00:00:10
    check_time_limit();
    EXPECT_EQ(door.seconds_left, 40);

    // Reaches 86450 exactly, which already counts as expired.
    fake_clock().monotonic += 40;
    fake_clock().time_of_day = 50.0;
    EXPECT_EQ(run_door(check_time_limit), 0);
}

// At namespace scope because the trap lambdas capture nothing. It outlives a test, so each test
// that uses it sets it to 0 first.
int raised_by_trap = 0;

TEST_F(StatusLineTest, WithTrapEventsExpiryRaises254AndPrintsNothing)
{
    door.trap_events = FLAG_ON;
    raised_by_trap = 0;
    set_numbered_error_trap([](int number) { raised_by_trap = number; });
    std::int32_t seconds = 10;
    start_time_limit(seconds);
    fake_clock_advance(12.0);
    open_scripted_line();
    // The trap returns, and run_door gives -1 here where the ending without trap events gives 0.
    EXPECT_EQ(run_door(check_time_limit), -1);
    EXPECT_EQ(raised_by_trap, ERR_TIME_EXPIRED);
    // The count goes below zero, 10 - 12, and is not held at 0.
    EXPECT_EQ(door.seconds_left, -2);
    EXPECT_EQ(scripted_line().sent, "");
}

TEST_F(StatusLineTest, PrintAndRefreshPrintsChecksAndRedraws)
{
    std::int32_t seconds = 3600;
    start_time_limit(seconds);
    open_scripted_line();
    draw_status_line();
    fake_clock_advance(61.0);
    print_and_refresh("Hi", FLAG_ON, FLAG_ON);
    // With both flags on, the text is followed by a line end and a bell; with both off, as below,
    // it goes out alone.
    EXPECT_EQ(scripted_line().sent, "Hi\r\n\x07");
    // 3600 - 61 leaves 3539 seconds, 58 whole minutes, so the redrawn row shows that the time was
    // checked before drawing.
    EXPECT_EQ(door.seconds_left, 3539);
    EXPECT_EQ(screen_row_text(25),
              right_aligned("JOHN DOE \xB3 2400 Baud \xB3 58 Min. \xB3 ", TITLE));

    print_and_refresh("!", FLAG_OFF, FLAG_OFF);
    EXPECT_EQ(scripted_line().sent, "Hi\r\n\x07!");
}

// What the waits show takes the title's place on the right end: a sysop
// key's note first, else the idle warning's seconds; the left part stays.
TEST_F(StatusLineTest, TheRightEndShowsANoteOrTheIdleWarningInPlaceOfTheTitle)
{
    const std::string left = "JOHN DOE \xB3 2400 Baud \xB3 60 Min. \xB3 ";
    open_scripted_line();
    keep_limits_in_waits(false);
    door.idle_minutes = 1.0;
    fake_clock_advance(31.5);
    keep_wait_rules(); // draws the line as the warning starts
    // 60 - 31.5 leaves 28.5 seconds, shown as 29.
    EXPECT_EQ(screen_row_text(25), right_aligned(left, "IDLE 29"));
    show_status_note("+5 MIN");
    EXPECT_EQ(screen_row_text(25), right_aligned(left, "+5 MIN"));
    fake_clock_advance(NOTE_SECONDS);
    keep_wait_rules();
    EXPECT_EQ(screen_row_text(25), right_aligned(left, "IDLE 26"));
    // Input ends the warning and redraws at once: the title is back without another
    // keep_wait_rules.
    note_input();
    EXPECT_EQ(screen_row_text(25), right_aligned(left, TITLE));
    for (int column = 1; column <= 80; ++column)
        ASSERT_EQ(screen_cell(25, column).attribute, STATUS_ATTRIBUTE) << column;
}

// The idle limit ends the call as the time does, in its own words, from
// whatever wait the caller left the door in; the ending's pause checks no
// limit again.
TEST_F(StatusLineTest, AnIdleCallerIsEndedAsAnExpiredTimeIs)
{
    door.ansi_enabled = FLAG_ON;
    std::int32_t seconds = 3600;
    // An hour, so that the idle limit of one minute is the one that runs out.
    start_time_limit(seconds);
    open_scripted_line();
    keep_limits_in_waits(true);
    door.idle_minutes = 1.0;
    const double start = fake_clock().monotonic;
    const unsigned bells = local_screen().bells;
    EXPECT_EQ(run_door(press_any_key), 0);
    const std::string& sent = scripted_line().sent;
    // The warning: a bell each side, and nothing else to the caller.
    EXPECT_EQ(local_screen().bells, bells + 1);
    // First and last position agree, so there is no second bell; the check after it proves there
    // is one.
    EXPECT_EQ(sent.find('\a'), sent.rfind('\a'));
    ASSERT_NE(sent.find("\a\r\n\r\n"), std::string::npos) << sent;
    const std::string expired = "\r\n\r\n\x1b[0;1;5;31;40mIdle Has EXPIRED\x1b[0m\r\n\r\n";
    ASSERT_GE(sent.size(), expired.size());
    EXPECT_EQ(sent.substr(sent.size() - expired.size()), expired);
    // A second ending, set off by a limit checked during the pause, would make these positions
    // differ.
    EXPECT_EQ(sent.find("EXPIRED"), sent.rfind("EXPIRED"));
    // 60 idle seconds and the ending's pause of 2.
    EXPECT_NEAR(fake_clock().monotonic - start, 62.0, 0.01);
    EXPECT_EQ(screen_row_text(25), std::string(80, ' '));
}

TEST_F(StatusLineTest, WithTrapEventsTheIdleLimitRaises254AndTheCountStartsAgain)
{
    door.trap_events = FLAG_ON;
    raised_by_trap = 0;
    set_numbered_error_trap([](int number) { raised_by_trap = number; });
    open_scripted_line();
    keep_limits_in_waits(false);
    door.idle_minutes = 1.0;
    const double start = fake_clock().monotonic;
    // One second past the limit: the trap returns and the pause runs on. Only the warning's bell
    // was sent, and the new idle count starts at the moment of the raise, 60 seconds in.
    pause_seconds(61);
    EXPECT_EQ(raised_by_trap, ERR_TIME_EXPIRED);
    EXPECT_EQ(scripted_line().sent, "\a");
    EXPECT_NEAR(door.wait_rules.last_input - start, 60.0, 0.01);
}

// The time limit ends the key prompt of a door_run door with the time's
// ending; the statistics door's rules keep the idle limit only.
TEST_F(StatusLineTest, TheTimeLimitEndsAWaitOnlyWhereItIsKept)
{
    std::int32_t seconds = 10;
    start_time_limit(seconds);
    open_scripted_line();
    keep_limits_in_waits(false);
    // Runs 10 seconds past the time limit with nothing sent, since false leaves that limit out of
    // the waits.
    pause_seconds(20);
    EXPECT_EQ(scripted_line().sent, "");

    seconds = 10;
    // Started afresh, as the first limit is already over; otherwise the prompt would end without
    // having waited.
    start_time_limit(seconds);
    keep_limits_in_waits(true);
    EXPECT_EQ(run_door(press_any_key), 0);
    EXPECT_NE(scripted_line().sent.find("Time Has EXPIRED"), std::string::npos);
}

} // namespace
