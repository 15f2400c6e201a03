/*
 * Runs the fatal error report against a scripted line, a fake clock and the local screen, and
 * checks what is sent, where it lands, how long it pauses and how the door ends. Most tests go
 * through report(), which wraps the call in run_door and measures it on the fake clock. Line,
 * screen, keyboard and clock are shared state, so a test with several reports calls
 * reset_door_state and then SetUp before the next one.
 */
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/statsdoor/fatal_report.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/timed_keyboard.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

const std::string REPORT_LINES = "ERROR 12-24-2026 10:00:00\r\n"
                                 "-------------------------\r\n"
                                 "1. Network Files do not exist\r\n"
                                 "2. WWIV was improperly installed (or Non-WWIV BBS)\r\n"
                                 "3. Two nodes loaded at 100% same time\r\n"
                                 "4. Invalid COM port, Do not clone com ports\r\n"
                                 "-------------------------\r\n";

std::string padded(const std::string& text)
{
    // The text must be at most 80 characters, a full row: the subtraction is unsigned and would
    // wrap.
    return text + std::string(80 - text.size(), ' ');
}

class FatalReportTest : public AnsiLineTest {
protected:
    // The seconds of the fake clock the report took.
    double report(const std::string& stage, int number = ERR_FILE_NOT_FOUND)
    {
        const double start = fake_clock().monotonic;
        EXPECT_EQ(run_door([&] { fatal_error_report(RuntimeError(number), stage); }), 0);
        return fake_clock().monotonic - start;
    }
};

TEST_F(FatalReportTest, PrintsTheHintsAndTheStageAndEndsTheDoor)
{
    for (const std::string stage : {"", "1", "2"}) {
        reset_door_state();
        // The framework calls SetUp once per test, so each further round has to prepare the line
        // again itself.
        SetUp();
        write_file("data.txt", "held open");
        // Left open on purpose: the count of 0 below then shows that the ending closed it.
        file_open_read("data.txt");
        report(stage);
        EXPECT_EQ(scripted_line().sent,
                  REPORT_LINES + "Error Caused by " + (stage + "\r\nEnding program"));
        EXPECT_FALSE(scripted_line().opened);
        EXPECT_EQ(files_open_count(), 0);
        EXPECT_EQ(current_error_number(), 0);
    }
}

// Neither a clear nor a cursor move: the report lands where the page stopped.
TEST_F(FatalReportTest, StartsWhereTheCursorStandsInTheColourThenCurrent)
{
    // The seven fixed lines fill rows 16 to 22, which puts the stage on 23; a clear would have
    // moved them to the top.
    screen_move_cursor(16, 1);
    screen_set_colour(5, 0);
    report("1");
    EXPECT_EQ(screen_row_text(16), padded("ERROR 12-24-2026 10:00:00"));
    EXPECT_EQ(screen_cell(16, 1).attribute, 0x05);
    EXPECT_EQ(screen_row_text(22), padded("-------------------------"));
    EXPECT_EQ(screen_row_text(23), padded("Error Caused by 1"));
    EXPECT_EQ(screen_row_text(24), padded("Ending program"));
}

TEST_F(FatalReportTest, PausesTwoAndSixSecondsThatOnlyALocalKeyCuts)
{
    EXPECT_NEAR(report("1"), 8.0, 0.05);

    reset_door_state();
    SetUp();
    scripted_line().incoming = {'a', 'b', 'c'};
    EXPECT_NEAR(report("1"), 8.0, 0.05);

    // Key times count from the start, not from the key before: cut at 0.5, the first pause leaves
    // 0.5 + 6 = 6.5; in the last case the second pause starts at 0.2 and ends at 2.5.
    const std::vector<std::pair<std::vector<TimedKey>, double>> cases = {
        {{{0.5, "k"}}, 6.5},                               // the first pause cut
        {{{3.0, "k"}}, 3.0},                               // the second
        {{{0.2, "k"}, {2.5, std::string("\0;", 2)}}, 2.5}, // both, one an extended key
    };
    for (const auto& [keys, seconds] : cases) {
        reset_door_state();
        SetUp();
        timed_keyboard_install(keys);
        EXPECT_NEAR(report("1"), seconds, 0.05) << seconds;
    }
}

// Starts at -1 so that a report which never polls the keyboard fails the check.
int number_seen_during_report = -1;

TEST_F(FatalReportTest, TheFailureNumberIsCurrentWhileTheReportRuns)
{
    // Static because the keyboard is given its address. The empty string means no key, so the
    // pauses run on and keep polling.
    static const KeyboardDriver watching_keyboard = {
        [] {
            number_seen_during_report = current_error_number();
            return std::string();
        },
        [] { return -1; },
    };
    keyboard_install(&watching_keyboard);
    report("1", ERR_INPUT_PAST_END);
    EXPECT_EQ(number_seen_during_report, ERR_INPUT_PAST_END);
    EXPECT_EQ(current_error_number(), 0);
}

// The report's own failure is not caught again: a plain stop, exit 1.
TEST_F(FatalReportTest, ASecondFailureStopsPlainly)
{
    std::filesystem::create_directory("DEBUG.MUL"); // the log of the failed send cannot be written
    scripted_line().failing_writes = -1;
    // Called without run_door, in a child process, so the exit does not end the test run.
    EXPECT_EXIT(fatal_error_report(RuntimeError(ERR_FILE_NOT_FOUND), "1"),
                ::testing::ExitedWithCode(1), "kestrel: KESTREL stopped: Path/File access error");
}

} // namespace
