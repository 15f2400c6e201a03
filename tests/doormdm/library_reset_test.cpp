// One reset for all the state of the library and its platform: what a run
// left behind in any module is gone after it.
#include "kestrel/doormdm/library_reset.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/clock.h"
#include "kestrel/platform/cons_device.h"
#include "kestrel/platform/console.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/keyboard.h"
#include "kestrel/platform/process.h"
#include "kestrel/platform/random.h"
#include "kestrel/platform/screen.h"
#include "kestrel/platform/signals.h"
#include "kestrel/platform/wait.h"
#include "kestrel/serial/serial.h"
#include "kestrel/serial/serial_keys.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/raised_error.h"
#include "kestrel/veldcom/local_ansi.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <stdexcept>

#include <unistd.h>

using namespace kestrel;

namespace {

class LibraryResetTest : public DoorTest {
protected:
    void TearDown() override
    {
        library_reset();
        DoorTest::TearDown();
    }
};

double system_monotonic_seconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// What a run leaves behind in each module, from the door context down to the
// process; the generator drawn from a seed of its own.
void leave_a_run_behind(double seed)
{
    door.door_title = "LEFT OVER";
    door.ansi_enabled = -1;
    local_ansi_state.foreground = 3;
    local_ansi_state.saved_row = 9;
    screen_set_colour(14, 1);
    screen_write("x");
    set_numbered_error_trap([](int) {});
    set_current_error_number(57);
    files_provide_memory("MEMORY.TXT", "bytes");
    file_open_write("OPEN.TXT");
    random_set_seed(seed);
    random_uniform();
    random_install([] { return 0.5; });
    char program[] = "kestrel";
    char argument[] = "CHAIN.TXT";
    char* argv[] = {program, argument, nullptr};
    process_set_arguments(2, argv);
    process_set_stderr_is_line(true);
    signals_install();
    std::raise(SIGTERM);
    std::raise(SIGHUP);
}

TEST_F(LibraryResetTest, LeavesNothingOfARunBehind)
{
    leave_a_run_behind(1.0);
    ASSERT_TRUE(signals_end_requested());
    const double first_draw = [] {
        library_reset();
        return random_uniform();
    }();
    leave_a_run_behind(2.0);
    library_reset();

    EXPECT_EQ(door.door_title, "");
    EXPECT_EQ(door.ansi_enabled, 0);
    EXPECT_EQ(local_ansi_state.foreground, 0);
    EXPECT_EQ(local_ansi_state.saved_row, 0);
    EXPECT_EQ(screen_cell(1, 1), ScreenCell{});
    EXPECT_EQ(screen_cursor_column(), 1);
    EXPECT_EQ(local_screen().foreground, 7);
    EXPECT_EQ(current_error_number(), 0);
    EXPECT_EQ(raised_error_number([] { raise_numbered_error(253); }), 253) << "a trap is left";
    EXPECT_EQ(files_open_count(), 0);
    EXPECT_EQ(file_length("MEMORY.TXT"), -1);
    EXPECT_EQ(random_uniform(), first_draw) << "the generator is not back at its seed";
    EXPECT_NE(random_uniform(), first_draw) << "a replaced generator is left";
    EXPECT_EQ(process_command_line(), "");
    EXPECT_FALSE(process_stderr_is_line());
    EXPECT_FALSE(signals_end_requested());
    EXPECT_FALSE(signals_take_hangup());
    EXPECT_FALSE(console_is_open());
    // The system clock again, not the fake one.
    EXPECT_NEAR(clock_monotonic(), system_monotonic_seconds(), 1.0);
}

TEST_F(LibraryResetTest, TheLinuxDriverAndTheConsoleKeyboardAreBack)
{
    scripted_line_install();
    fake_keyboard().push_back("k");
    library_reset();
    // No port open on the Linux driver: a byte goes nowhere, successfully.
    EXPECT_NE(serial_write_byte('x'), 0);
    EXPECT_EQ(scripted_line().sent, "");
    EXPECT_EQ(keyboard_read_key(), "");
    EXPECT_EQ(keyboard_input_fd(), -1);
}

// Half-read sequences and keys not yet given out, on both keyboards and in
// CONS:, are gone whole.
TEST_F(LibraryResetTest, TheKeyDecodersAndConsAreBackAtTheirStart)
{
    open_scripted_line();
    for (char byte : std::string("\x1bxy"))
        scripted_line().incoming.push_back(static_cast<unsigned char>(byte));
    ASSERT_EQ(serial_read_key(), "\x1b");
    fake_keyboard().push_back("k");
    cons_write("\x1b[1;3");
    ASSERT_FALSE(serial_keys_state() == SerialKeysState{});
    ASSERT_FALSE(keyboard_state() == KeyboardState{});
    ASSERT_FALSE(cons_state() == ConsState{});

    library_reset();
    EXPECT_TRUE(serial_keys_state() == SerialKeysState{});
    EXPECT_TRUE(keyboard_state() == KeyboardState{});
    EXPECT_TRUE(cons_state() == ConsState{});
}

// A keyboard descriptor that hung up is dropped from the wait; a new
// keyboard on the same descriptor number, after the reset, is waited on.
TEST_F(LibraryResetTest, ADroppedKeyboardNumberIsPolledAgain)
{
    static int keyboard_fd = -1;
    static const KeyboardDriver pipe_keyboard = {[] { return std::string(); },
                                                 [] { return keyboard_fd; }};
    int first[2];
    ASSERT_EQ(pipe(first), 0);
    keyboard_fd = first[0];
    keyboard_install(&pipe_keyboard);
    close(first[1]);
    wait_for_input(2000); // sees the hang-up and drops the descriptor
    library_reset();

    int second[2];
    ASSERT_EQ(pipe(second), 0);
    ASSERT_EQ(dup2(second[0], first[0]), first[0]);
    close(second[0]);
    keyboard_install(&pipe_keyboard);
    ASSERT_EQ(write(second[1], "k", 1), 1);
    const auto start = std::chrono::steady_clock::now();
    wait_for_input(10000);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(3))
        << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
    close(first[0]);
    close(second[1]);
}

} // namespace
