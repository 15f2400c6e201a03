#include "kestrel/doormdm/field_input.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/status_line.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/line_input.h"
#include "support/control_codes.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/watched_keyboard.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

const std::string MARKER_ROW(80, '#');

bool screen_shows(const std::string& text)
{
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        if (screen_row_text(row).find(text) != std::string::npos)
            return true;
    }
    return false;
}

class FieldInputTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        door.ansi_enabled = FLAG_ON;
        door.direct_local_output = FLAG_ON;
        door.status_line_on = FLAG_ON;
        door.status_fg = 14;
        door.status_bg = 1;
        door.user_name = "JOHN DOE";
        door.door_title = "EXAMPLE";
        run_locally();
    }

    static void limit_of(std::int32_t seconds)
    {
        start_time_limit(seconds);
        draw_status_line();
    }

    // Before every poll: whether row 25 was drawn since the last poll, then
    // the marker again.
    void watch_status_line(std::vector<std::string> keys)
    {
        screen_put_cells(25, 1, MARKER_ROW);
        watched_keyboard_install(std::move(keys), [this] {
            redrawn.push_back(screen_row_text(25) != MARKER_ROW);
            screen_put_cells(25, 1, MARKER_ROW);
        });
    }

    std::vector<bool> redrawn;
};

TEST_F(FieldInputTest, ExpiredLimitEndsTheDoorWhileItWaits)
{
    for (const std::int16_t length : {SINGLE_KEY, std::int16_t{10}}) {
        SetUp();
        limit_of(30);
        const double start = fake_clock().monotonic;
        double expired_after = -1;
        watched_keyboard_install({}, [&] {
            const double waited = fake_clock().monotonic - start;
            // (The screen is looked at only near the end, to keep this quick.)
            if (expired_after < 0 && waited > 29.9 && screen_shows("Time Has EXPIRED"))
                expired_after = waited;
        });
        std::string result = "unchanged";
        std::int16_t max_length = length;
        std::string allowed;

        EXPECT_EQ(run_door([&] { field_input("", "Name?", result, max_length, allowed); }), 0);
        EXPECT_GE(expired_after, 30.0) << length;
        EXPECT_LT(expired_after, 30.1) << length;
        EXPECT_EQ(result, "unchanged");
        EXPECT_EQ(screen_row_text(25), std::string(80, ' ')); // the status line is cleared
    }
}

TEST_F(FieldInputTest, KeyReadAsTheTimeRunsOutIsNotUsed)
{
    limit_of(30);
    fake_clock_advance(31);
    watch_status_line({"a", CR});
    std::string result = "unchanged";
    std::int16_t max_length = 10;
    std::string allowed;

    EXPECT_EQ(run_door([&] { field_input("", "Name?", result, max_length, allowed); }), 0);
    EXPECT_EQ(result, "unchanged");
    EXPECT_EQ(screen_row_text(2).substr(0, 7), "Name?  "); // no echo of the key
    EXPECT_TRUE(screen_shows("Time Has EXPIRED"));
    EXPECT_FALSE(redrawn.empty());
    EXPECT_EQ(std::count(redrawn.begin(), redrawn.end(), true), 0);
}

TEST_F(FieldInputTest, StatusLineIsRedrawnForEveryKeyOfTheSetOnly)
{
    limit_of(600);
    // "<" and F1 are not in the default set; "c" comes at the limit and is
    // ignored, but it was in the set.
    watch_status_line({"<", "a", "b", "c", BS, F1, CR});
    std::string result;
    std::int16_t max_length = 2;
    std::string allowed;
    field_input("", ">", result, max_length, allowed);

    EXPECT_EQ(result, "a");
    // Poll by poll, what the key before it did.
    EXPECT_EQ(redrawn, (std::vector<bool>{false, false, true, true, true, true, false}));
    EXPECT_NE(screen_row_text(25), MARKER_ROW); // Enter redrew it too
    EXPECT_NE(screen_row_text(25).find("10 Min."), std::string::npos);
}

TEST_F(FieldInputTest, SingleKeyModeRedrawsOnlyForTheKeyThatEndsIt)
{
    limit_of(600);
    watch_status_line({"X", "Y"});
    std::string result;
    std::int16_t max_length = SINGLE_KEY;
    std::string allowed = "YN";
    field_input("", "Go?", result, max_length, allowed);

    EXPECT_EQ(result, "Y");
    EXPECT_EQ(redrawn, (std::vector<bool>{false, false}));
    EXPECT_NE(screen_row_text(25), MARKER_ROW);
    EXPECT_EQ(screen_row_text(1).substr(0, 6), "Go? Y ");
    EXPECT_EQ(screen_cursor_row(), 2);
}

// The by-value form keeps the time and the status line as the write-back
// form does, for literals: the same redraws, and the door ends at the limit.
TEST_F(FieldInputTest, TheByValueFormKeepsTheTimeAndTheStatusLine)
{
    limit_of(600);
    watch_status_line({"<", "a", "b", "c", BS, F1, CR});
    EXPECT_EQ(field_input("", ">", 2), "a");
    EXPECT_EQ(redrawn, (std::vector<bool>{false, false, true, true, true, true, false}));

    SetUp();
    redrawn.clear();
    limit_of(600);
    watch_status_line({"X", "Y"});
    EXPECT_EQ(field_input("", "Go?", SINGLE_KEY, "YN"), "Y");
    EXPECT_EQ(redrawn, (std::vector<bool>{false, false}));

    SetUp();
    limit_of(30);
    fake_clock_advance(31);
    watched_keyboard_install({"a", CR});
    std::string answer = "unchanged";
    EXPECT_EQ(run_door([&] { answer = field_input("", "Name?", 10); }), 0);
    EXPECT_EQ(answer, "unchanged");
    EXPECT_TRUE(screen_shows("Time Has EXPIRED"));
}

// A sysop function key raises its error inside the poll, before the time
// check that then ends the door.
std::vector<bool> expired_shown_at_trap;

TEST_F(FieldInputTest, SysopFunctionKeyIsRaisedBeforeTheTimeCheck)
{
    expired_shown_at_trap.clear();
    door.sysop_keys = FLAG_ON;
    set_numbered_error_trap([](int number) {
        if (number == ERR_FUNCTION_KEY)
            expired_shown_at_trap.push_back(screen_shows("EXPIRED"));
    });
    limit_of(30);
    fake_clock_advance(31);
    watched_keyboard_install({F1});
    std::string result;
    std::int16_t max_length = 10;
    std::string allowed;

    EXPECT_EQ(run_door([&] { field_input("", ">", result, max_length, allowed); }), 0);
    EXPECT_EQ(expired_shown_at_trap, std::vector<bool>{false});
    EXPECT_EQ(door.function_key, 1);
    EXPECT_TRUE(screen_shows("Time Has EXPIRED"));
}

} // namespace
