// The line's life over a scripted driver: opening, the rates, carrier watch,
// sending with its tries, hanging up and the one way out.
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/door_end.h"
#include "kestrel/veldcom/door_lifecycle.h"
#include "kestrel/veldcom/internal/door_lifecycle.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/output.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrel;

namespace {

const std::string TITLE = "KESTREL 3.00 Node (001)";
const std::string WHEN = " Date >12-24-2026 10:00:00";

std::vector<int> trapped;

void record_and_continue(int number)
{
    trapped.push_back(number);
}

class PortTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        door.door_title = TITLE;
        trapped.clear();
        set_command_line({});
    }
    void TearDown() override
    {
        set_command_line({});
        DoorTest::TearDown();
    }
};

TEST_F(PortTest, RateZeroRunsLocallyAndNeverTouchesThePort)
{
    run_locally();
    EXPECT_TRUE(door.local_mode);
    EXPECT_FALSE(scripted_line().opened);
    EXPECT_TRUE(door.port_state.empty());
    scripted_line().carrier = false;
    EXPECT_EQ(carrier_check(0), -1);
    EXPECT_EQ(scripted_line().carrier_tests, 0);
    // door_shutdown closes no port it did not open.
    scripted_line().opened = true;
    EXPECT_EQ(run_door(door_shutdown), 0);
    EXPECT_TRUE(scripted_line().opened);
}

TEST_F(PortTest, EachAcceptedRateOpensThePortAsTheContextSays)
{
    for (std::int32_t rate : ACCEPTED_LINE_RATES) {
        reset_door_state();
        door.baud_rate = rate;
        door.port_number = 3;
        door.irq = 5;
        door.data_bits = 7;
        door.parity = 2;
        door.flow_control = 3;
        door.use_fossil = 1;
        door.carrier_watch_disabled = FLAG_ON;
        door_init();
        const ScriptedLine& line = scripted_line();
        EXPECT_TRUE(line.opened) << rate;
        EXPECT_EQ(line.baud, rate);
        EXPECT_EQ(line.port, 3);
        EXPECT_EQ(line.irq, 5);
        EXPECT_EQ(line.data_bits, 7);
        EXPECT_EQ(line.parity, 2);
        EXPECT_EQ(line.flow, 3);
        EXPECT_EQ(line.use_fossil, 1);
        EXPECT_EQ(line.carrier_watch, 1);
        EXPECT_EQ(door.port_state, "OPEN");
        EXPECT_FALSE(door.local_mode);
        // The watch flag of the context is the caller's to switch.
        EXPECT_EQ(door.carrier_watch_disabled, FLAG_ON);
    }
}

TEST_F(PortTest, ARateOutsideTheListIsRefusedAndLogged)
{
    for (std::int32_t rate : {600, 110, 14400, 230400, -2400}) {
        reset_door_state();
        door.door_title = TITLE;
        std::filesystem::remove("DEBUG.MUL");
        door.baud_rate = rate;
        EXPECT_EQ(run_door(door_init), 0) << rate;
        EXPECT_FALSE(scripted_line().opened);
        EXPECT_EQ(screen_row_text(2).substr(0, 25), "Error Initializing Port! ");
        EXPECT_EQ(
            read_file("DEBUG.MUL"),
            std::string("Invalid Baudrate Error!  ").append(TITLE).append(WHEN).append("\r\n"));
        EXPECT_TRUE(scripted_line().sent.empty());
    }
}

TEST_F(PortTest, TheLibrarySwitchShowsTheBannerAndEnds)
{
    for (const auto& words : {std::vector<std::string>{"CHAIN.TXT", "-VELD", "LIB"},
                              std::vector<std::string>{"  door.sys", "-veld lib"},
                              std::vector<std::string>{"x-Veld Libx"}}) {
        reset_door_state();
        set_command_line(words);
        door.baud_rate = 2400;
        screen_write("old");
        write_file("OPEN.TXT", "x");
        file_open_read("OPEN.TXT");
        EXPECT_EQ(run_door(door_init), 0) << words[0];
        EXPECT_FALSE(scripted_line().opened);
        EXPECT_EQ(screen_row_text(1), std::string(80, ' '));
        EXPECT_EQ(screen_row_text(2), std::string(80, ' '));
        // The library's own name and version, not the statistics door's.
        EXPECT_EQ(screen_row_text(3).substr(0, library_banner().size()), library_banner());
        EXPECT_NE(library_banner().find("VELDCOM"), std::string::npos);
        EXPECT_EQ(library_banner().find("KESTREL"), std::string::npos);
        EXPECT_EQ(files_open_count(), 0);
    }
}

TEST_F(PortTest, ShutdownClosesThePortAndFilesAndHidesTheCursor)
{
    open_scripted_line();
    write_file("OPEN.TXT", "x");
    file_open_read("OPEN.TXT");
    EXPECT_EQ(run_door(door_shutdown), 0);
    EXPECT_FALSE(scripted_line().opened);
    EXPECT_EQ(files_open_count(), 0);
    EXPECT_FALSE(local_screen().cursor_shown);
}

TEST_F(PortTest, ALostCarrierIsToldOnTheLocalScreenAlone)
{
    open_scripted_line();
    screen_set_colour(14, 1);
    screen_write("page");
    write_file("OPEN.TXT", "x");
    file_open_read("OPEN.TXT");
    scripted_line().carrier = false;
    EXPECT_EQ(run_door([] { carrier_check(0); }), 0);

    const std::string expected = std::string(29, ' ') + "(**CARRIER DROPPED**)";
    EXPECT_EQ(screen_row_text(2).substr(0, 50), expected);
    EXPECT_EQ(screen_cell(2, 30).attribute, screen_attribute(12, 1));
    EXPECT_EQ(local_screen().foreground, 7);
    EXPECT_TRUE(scripted_line().sent.empty());
    EXPECT_FALSE(scripted_line().opened);
    EXPECT_EQ(files_open_count(), 0);
    EXPECT_FALSE(std::filesystem::exists("DEBUG.MUL"));
}

TEST_F(PortTest, WithTheTrapOnALostCarrierIsError255)
{
    open_scripted_line();
    scripted_line().carrier = false;
    set_numbered_error_trap(record_and_continue);
    EXPECT_EQ(carrier_check(-1), 0);
    EXPECT_EQ(trapped, std::vector<int>{ERR_CARRIER_LOST});
    EXPECT_EQ(screen_row_text(2), std::string(80, ' '));
    EXPECT_TRUE(scripted_line().opened);

    // The trap may throw instead: it then never comes back.
    set_numbered_error_trap(nullptr);
    int raised = 0;
    try {
        carrier_check(1);
    } catch (const RuntimeError& failure) {
        raised = failure.number;
    }
    EXPECT_EQ(raised, ERR_CARRIER_LOST);
}

TEST_F(PortTest, WatchOffIgnoresTheCarrierAndWatchOnWatchesAgain)
{
    open_scripted_line();
    carrier_watch_off();
    EXPECT_EQ(door.carrier_watch_disabled, FLAG_ON);
    EXPECT_EQ(scripted_line().carrier_watch, 0);
    scripted_line().carrier = false;
    EXPECT_EQ(carrier_check(0), -1);
    std::string ch = "x";
    remote_send_char(ch);
    EXPECT_EQ(scripted_line().sent, "x");

    carrier_watch_on();
    EXPECT_EQ(door.carrier_watch_disabled, FLAG_OFF);
    EXPECT_EQ(scripted_line().carrier_watch, 1);
    EXPECT_EQ(run_door([] { carrier_check(0); }), 0);
}

TEST_F(PortTest, SendCutsTheTextToItsFirstCharacter)
{
    open_scripted_line();
    std::string ch = "AB";
    remote_send_char(ch);
    EXPECT_EQ(ch, "A");
    EXPECT_EQ(scripted_line().sent, "A");
    std::string high = "\xff";
    remote_send_char(high);
    EXPECT_EQ(scripted_line().sent, "A\xff");
}

TEST_F(PortTest, ASendTriesExactlyAHundredTimesThenLogs)
{
    open_scripted_line();
    scripted_line().failing_writes = -1;
    std::string ch = "x";
    EXPECT_EQ(run_door([&] { remote_send_char(ch); }), 0);
    EXPECT_EQ(scripted_line().write_calls, SEND_TRIES);
    // Once before the tries, none between them, once after: the line is
    // still there, so it is the line that failed.
    EXPECT_EQ(scripted_line().carrier_tests, 2);
    const std::string message = "Error Writing Character to Com Port.  ";
    EXPECT_EQ(screen_row_text(1).substr(0, message.size()), message);
    EXPECT_EQ(screen_cursor_row(), 2);
    EXPECT_EQ(read_file("DEBUG.MUL"), message + TITLE + WHEN + "\r\n");
    EXPECT_FALSE(scripted_line().opened);
}

// The carrier drops while the byte is tried: the hundred tries stay, then
// the ending is the lost carrier's, never the failed line's.
TEST_F(PortTest, AHundredFailedTriesOnALineThatHungUpAreALostCarrier)
{
    for (std::int16_t trap : {FLAG_OFF, FLAG_ON}) {
        SCOPED_TRACE(trap ? "trap on" : "trap off");
        reset_door_state();
        trapped.clear();
        set_numbered_error_trap(record_and_continue);
        open_scripted_line();
        door.trap_events = trap;
        scripted_line().drop_carrier_at_write = 0;
        std::string ch = "x";
        EXPECT_EQ(run_door([&] { remote_send_char(ch); }), trap ? -1 : 0);
        EXPECT_EQ(scripted_line().write_calls, SEND_TRIES);
        EXPECT_EQ(screen_row_text(2).find("(**CARRIER DROPPED**)") != std::string::npos, !trap);
        EXPECT_EQ(screen_row_text(1).find("Error Writing"), std::string::npos);
        EXPECT_EQ(trapped, trap ? std::vector<int>{ERR_CARRIER_LOST} : std::vector<int>{});
        EXPECT_FALSE(std::filesystem::exists("DEBUG.MUL"));
    }
}

TEST_F(PortTest, TheHundredthTryStillSends)
{
    open_scripted_line();
    scripted_line().failing_writes = SEND_TRIES - 1;
    std::string ch = "x";
    EXPECT_EQ(run_door([&] { remote_send_char(ch); }), -1);
    EXPECT_EQ(scripted_line().write_calls, SEND_TRIES);
    EXPECT_EQ(scripted_line().sent, "x");
    EXPECT_FALSE(std::filesystem::exists("DEBUG.MUL"));
}

TEST_F(PortTest, ASendTestsTheCarrierFirst)
{
    open_scripted_line();
    scripted_line().carrier = false;
    set_numbered_error_trap(record_and_continue);
    door.trap_events = FLAG_ON;
    std::string ch = "x";
    remote_send_char(ch);
    EXPECT_EQ(scripted_line().write_calls, 0);
    EXPECT_EQ(trapped, std::vector<int>{ERR_CARRIER_LOST});
}

TEST_F(PortTest, HangUpDropsDtrAndTheCarrierLossEndsTheFirstPause)
{
    open_scripted_line();
    scripted_line().carrier = false; // as the modem drops it with DTR
    const double start = fake_clock().monotonic;
    EXPECT_EQ(run_door(hang_up), 0);
    EXPECT_EQ(scripted_line().dtr, 0);
    EXPECT_LT(fake_clock().monotonic - start, 1.0);
    EXPECT_NE(screen_row_text(2).find("(**CARRIER DROPPED**)"), std::string::npos);
}

TEST_F(PortTest, HangUpWithTheWatchOffPausesThreeSecondsAndRaisesDtr)
{
    open_scripted_line();
    carrier_watch_off();
    const double start = fake_clock().monotonic;
    hang_up();
    EXPECT_EQ(scripted_line().dtr, 1);
    EXPECT_NEAR(fake_clock().monotonic - start, 3.0, 0.02);
}

// A line without modem lines (a socket, standard input/output, a
// pseudo-terminal) ends the call itself as hang_up begins; the lost carrier
// then ends the door in the first pause as a dropped DTR does, and with the
// watch off nothing written after it reaches the caller.
struct LineHangUpCase {
    const char* name;
    bool watch_off;
    std::int16_t trap;
    int status; // of hang_up, -1 when it returned
    bool carrier_message;
};

TEST_F(PortTest, HangUpEndsTheCallOnALineWithoutModemLines)
{
    const LineHangUpCase cases[] = {
        {"watch on", false, FLAG_OFF, 0, true},
        {"watch on, trap on", false, FLAG_ON, -1, false},
        {"watch off", true, FLAG_OFF, -1, false},
    };
    for (const LineHangUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_door_state();
        trapped.clear();
        set_numbered_error_trap(record_and_continue);
        open_scripted_line();
        scripted_line().modem_lines = false;
        door.trap_events = c.trap;
        if (c.watch_off)
            carrier_watch_off();
        remote_send("bye");
        const double start = fake_clock().monotonic;
        EXPECT_EQ(run_door([] {
                      hang_up();
                      remote_send("after");
                  }),
                  c.status);
        EXPECT_EQ(scripted_line().hang_ups, 1);
        EXPECT_EQ(scripted_line().sent, "bye");
        EXPECT_EQ(screen_row_text(2).find("(**CARRIER DROPPED**)") != std::string::npos,
                  c.carrier_message);
        EXPECT_EQ(trapped.empty() ? 0 : trapped.front(), c.trap ? ERR_CARRIER_LOST : 0);
        const double seconds = fake_clock().monotonic - start;
        if (c.watch_off) {
            EXPECT_NEAR(seconds, 3.0, 0.02);
        } else {
            EXPECT_LT(seconds, 1.0);
        }
        EXPECT_FALSE(std::filesystem::exists("DEBUG.MUL"));
    }
}

TEST_F(PortTest, ModemStatusIsTheDriversUnchanged)
{
    open_scripted_line();
    scripted_line().modem_status = 0xB0;
    EXPECT_EQ(modem_status(), 0xB0);
}

TEST_F(PortTest, AnEndRequestEndsTheDoorAtTheNextCarrierCheck)
{
    signals_install();
    for (bool local : {true, false}) {
        reset_door_state();
        if (local)
            run_locally();
        else
            open_scripted_line();
        carrier_watch_off();
        EXPECT_EQ(carrier_check(0), -1);
        raise(SIGTERM);
        EXPECT_EQ(run_door([] { carrier_check(0); }), 0) << (local ? "local" : "remote");
        EXPECT_EQ(scripted_line().opened, false);
        EXPECT_FALSE(std::filesystem::exists("DEBUG.MUL"));
        signals_reset();
    }
}

// SIGHUP with neither terminal hung up is the board hanging up on the
// caller: a lost carrier like any other, or, with no caller, the end asked.
// The console's own (its terminal, the door's controlling one, hung up)
// drops the console: a remote call goes on, a local run has nobody left and
// ends at its next carrier check. With the watch off either is kept and
// acted on once the watch is on again.
struct HangupSignalCase {
    const char* name;
    bool local;
    bool watch_off_first;
    bool consoles; // the console's terminal hangs up, which sends the signal
    std::int16_t trap;
    // Expected:
    int status; // of the carrier test, -1 when it returned
    bool carrier_message;
};

// What a case came to, from the process it ran in.
struct HangupOutcome {
    int status = 1;
    bool door_went_on_while_watch_off = false;
    bool console_dropped = false;
    bool carrier_message = false;
    int trapped = 0;
    bool logged = false;
    bool carrier = false;
};

// The session's controlling terminal, with the door's console on it.
int open_controlling_console(int& master)
{
    int slave = -1;
    char name[128];
    if (setsid() < 0 || openpty(&master, &slave, name, nullptr, nullptr) != 0 ||
        ioctl(slave, TIOCSCTTY, 0) != 0)
        return -1;
    setenv("KESTREL_CONSOLE", name, 1);
    console_open(ConsoleChoice::from_environment);
    keyboard_install(nullptr);
    return slave;
}

HangupOutcome run_hangup_case(const HangupSignalCase& c)
{
    HangupOutcome outcome;
    int master = -1;
    if (open_controlling_console(master) < 0 || !console_is_open())
        return outcome;
    signals_install();
    trapped.clear();
    set_numbered_error_trap(record_and_continue);
    if (c.local)
        run_locally();
    else
        open_scripted_line();
    door.trap_events = c.trap;
    if (c.watch_off_first)
        carrier_watch_off();
    if (c.consoles)
        close(master); // the kernel sends the signal
    else
        raise(SIGHUP);
    pollfd signalled = {signals_wake_fd(), POLLIN, 0};
    poll(&signalled, 1, 5000);
    if (c.watch_off_first) {
        // The waits look at the signal and the terminals meanwhile.
        outcome.door_went_on_while_watch_off =
            run_door([] { pause_seconds(1); }) == -1 && carrier_check(0) == -1;
        carrier_watch_on();
    }
    outcome.status = run_door([] { carrier_check(door.trap_events); });
    outcome.console_dropped = console_was_dropped();
    outcome.carrier_message = screen_row_text(2).find("(**CARRIER DROPPED**)") != std::string::npos;
    outcome.trapped = static_cast<int>(trapped.size());
    outcome.logged = std::filesystem::exists("DEBUG.MUL");
    outcome.carrier = scripted_line().carrier;
    return outcome;
}

// The case in a process of its own, a session whose controlling terminal
// can hang up.
HangupOutcome run_in_own_session(const HangupSignalCase& c)
{
    int report[2];
    if (pipe(report) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        const HangupOutcome outcome = run_hangup_case(c);
        std::_Exit(write(report[1], &outcome, sizeof outcome) == sizeof outcome ? 0 : 1);
    }
    close(report[1]);
    HangupOutcome outcome;
    if (read(report[0], &outcome, sizeof outcome) != sizeof outcome)
        outcome = HangupOutcome{};
    close(report[0]);
    waitpid(child, nullptr, 0);
    return outcome;
}

TEST_F(PortTest, AHangUpSignalIsKeptWhileTheWatchIsOffLocalAndRemoteAlike)
{
    const HangupSignalCase cases[] = {
        {"remote, watch on, the board's", false, false, false, FLAG_OFF, 0, true},
        {"remote, watch off, the board's", false, true, false, FLAG_OFF, 0, true},
        {"remote, watch on, the console's", false, false, true, FLAG_OFF, -1, false},
        {"remote, watch off, the console's", false, true, true, FLAG_OFF, -1, false},
        {"local, watch on, the board's", true, false, false, FLAG_OFF, 0, false},
        {"local, watch off, the board's", true, true, false, FLAG_OFF, 0, false},
        {"local, watch on, the console's", true, false, true, FLAG_OFF, 0, false},
        {"local, watch off, the console's", true, true, true, FLAG_OFF, 0, false},
        {"remote, watch on, the board's, trap on", false, false, false, FLAG_ON, -1, false},
    };
    for (const HangupSignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_door_state();
        const HangupOutcome outcome = run_in_own_session(c);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.door_went_on_while_watch_off, c.watch_off_first);
        // A door that went on still has the console unless it hung up.
        if (c.status == -1) {
            EXPECT_EQ(outcome.console_dropped, c.consoles);
        }
        EXPECT_EQ(outcome.carrier_message, c.carrier_message);
        EXPECT_EQ(outcome.trapped, c.trap ? 1 : 0);
        EXPECT_FALSE(outcome.logged);
        // The driver still has its carrier: the signal alone was the hang-up.
        EXPECT_TRUE(outcome.carrier);
    }
}

// The line stops taking bytes and the door is asked to end meanwhile: the
// writes give up, and that is the end asked for, not a failed line.
long stuck_writes = 0;
const SerialDriver stuck_line = {
    [](std::int16_t, std::int16_t&, std::int16_t, std::int16_t, std::int32_t, std::int16_t,
       std::int16_t) {},
    [] {},
    [] { return std::int16_t{0}; },
    [] { return std::int16_t{0}; },
    [](std::int16_t) {
        if (++stuck_writes == 1)
            raise(SIGTERM);
        return std::int16_t{0};
    },
    [](std::int16_t) {},
    [] { return std::int16_t{0}; },
    [](std::int16_t) {},
    [] { return std::int16_t{0}; },
    [] {},
};

TEST_F(PortTest, ASendCutShortByAnEndRequestEndsWithoutALogLine)
{
    signals_install();
    serial_install_driver(&stuck_line);
    stuck_writes = 0;
    open_scripted_line();
    std::string ch = "x";
    EXPECT_EQ(run_door([&] { remote_send_char(ch); }), 0);
    EXPECT_EQ(stuck_writes, SEND_TRIES);
    EXPECT_FALSE(std::filesystem::exists("DEBUG.MUL"));
    signals_reset();
}

} // namespace
