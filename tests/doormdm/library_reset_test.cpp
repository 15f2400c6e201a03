// One reset for all the state of the library and its platform: what a run
// left behind in any module is gone after it.
#include "kestrel/doormdm/internal/library_reset.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/cons_device.h"
#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/failures.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/random.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/platform/internal/wait.h"
#include "kestrel/serial/internal/linux_driver.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/serial/internal/serial_keys.h"
#include "kestrel/veldcom/internal/local_ansi.h"
#include "kestrel/veldcom/local_ansi.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/raised_error.h"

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

// Each module's whole state against a fresh one: a field added to a state
// struct is compared with the rest, so state that a reset leaves behind
// fails here.
template <typename State, const State& (*read)()> bool is_fresh()
{
    return read() == State{};
}

struct ModuleState {
    const char* name;
    bool (*fresh)();
};

const ModuleState EVERY_MODULE[] = {
    {"clock", is_fresh<ClockState, clock_state>},
    {"cons_device", is_fresh<ConsState, cons_state>},
    {"console", is_fresh<ConsoleState, console_state>},
    {"failures", is_fresh<FailuresState, failures_state>},
    {"file_handles", is_fresh<FilesState, files_state>},
    {"memory_files", is_fresh<MemoryFilesState, memory_files_state>},
    {"keyboard", is_fresh<KeyboardState, keyboard_state>},
    {"process", is_fresh<ProcessState, process_state>},
    {"random", is_fresh<RandomState, random_state>},
    {"screen", is_fresh<ScreenState, screen_state>},
    {"signals", is_fresh<SignalsState, signals_state>},
    {"wait", is_fresh<WaitState, wait_state>},
    {"serial", is_fresh<SerialState, serial_state>},
    {"line_choice", is_fresh<LineChoiceState, line_choice_state>},
    {"linux_driver", is_fresh<LinuxDriverState, linux_driver_state>},
    {"serial_keys", is_fresh<SerialKeysState, serial_keys_state>},
};

// Something left in every module: half-read sequences on the caller's keys
// and in CONS:, a line that hung up and the board's SIGHUP in the wait, the
// last resort installed, a file open ... line is the wait's line.
void dirty_every_module(int line)
{
    open_scripted_line();
    for (char byte : std::string("\x1bxy"))
        scripted_line().incoming.push_back(static_cast<unsigned char>(byte));
    ASSERT_EQ(serial_read_key(), "\x1b");
    fake_keyboard().push_back("k");
    cons_write("\x1b[1;3");
    clock_mark_start();
    console_open(ConsoleChoice::from_environment, {"stdio"});
    set_numbered_error_trap([](int) {});
    set_current_error_number(57);
    file_open_write("OPEN.TXT");
    files_set_end_action([] {});
    files_provide_memory("MEMORY.TXT", "bytes");
    char program[] = "kestrel";
    char* argv[] = {program, nullptr};
    process_set_arguments(1, argv);
    process_on_finish(FinishStep::hand_back, [] {});
    process_note_as_found(line, nullptr, -1);
    process_install_last_resort();
    random_set_seed(2.0);
    random_install([] { return 0.5; });
    screen_write("x");
    signals_install();
    std::raise(SIGTERM);
    wait_set_line_fd(line);
    wait_for_input(0);
    std::raise(SIGHUP);
    ASSERT_TRUE(wait_line_hung_up());
    serial_name_line("telnet:5");
    linux_serial_driver().set_carrier_watch(1);
}

TEST_F(LibraryResetTest, EveryModuleIsBackAtItsStart)
{
    int line[2];
    ASSERT_EQ(pipe(line), 0);
    close(line[1]); // the line hangs up
    dirty_every_module(line[0]);
    for (const ModuleState& module : EVERY_MODULE)
        ASSERT_FALSE(module.fresh()) << module.name << " was left clean";

    library_reset();
    for (const ModuleState& module : EVERY_MODULE)
        EXPECT_TRUE(module.fresh()) << module.name << " is not back at its start";
    close(line[0]);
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
