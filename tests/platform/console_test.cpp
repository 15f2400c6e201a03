/*
 * Checks the console that mirrors the local screen on the sysop's terminal and takes keys from it,
 * using a pseudo-terminal in the terminal's place. Tests draw into the screen model and flush; the
 * painted bytes are read from the master and fed to a terminal emulator, whose cells are compared
 * with the model. Keys go the other way, written to the master and read through the keyboard
 * functions. KESTREL_CONSOLE tells the console which terminal to open. Time is mostly stepped on
 * the fake clock, but the pause and stall tests measure real time.
 */
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/platform/internal/keyboard_pause.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/platform/internal/wait.h"
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/fakes.h"
#include "support/processor_use.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace kestrel;

namespace {

// A pseudo-terminal standing in for the sysop's terminal; the test keeps
// both ends open and reads what the console paints from the master.
class SysopTerminal {
public:
    explicit SysopTerminal(unsigned short rows = 25, unsigned short columns = 80)
    {
        winsize size{rows, columns, 0, 0};
        char name[128];
        if (openpty(&master_, &slave_, name, nullptr, &size) != 0)
            throw std::runtime_error("openpty failed");
        name_ = name;
    }
    ~SysopTerminal()
    {
        close_master();
        close(slave_);
    }
    // Copying is ruled out because two owners would close the same descriptors twice.
    SysopTerminal(const SysopTerminal&) = delete;
    SysopTerminal& operator=(const SysopTerminal&) = delete;

    const std::string& name() const { return name_; }
    int slave() const { return slave_; }

    // Everything painted so far: reads until the terminal stays quiet.
    std::string painted()
    {
        std::string bytes;
        char buffer[4096];
        pollfd ready{master_, POLLIN, 0};
        // A call ends only after 100 ms without output, so an empty result means that nothing was
        // painted for that long. A hang-up without data left to read ends the loop as well.
        while (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
            ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    // The sysop types.
    void press(const std::string& bytes)
    {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The same, returning once the console can read it.
    void type(const std::string& bytes)
    {
        press(bytes);
        // Before the console has made the terminal raw, the slave is readable only after a whole
        // line, so single keys can be typed this way only while the console is open.
        pollfd ready{slave_, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 2000), 1);
    }

    void close_master()
    {
        if (master_ >= 0)
            close(master_);
        // Marks the master as closed, so that the destructor does not close it again after a test
        // has hung up the terminal on purpose.
        master_ = -1;
    }

private:
    int master_ = -1;
    // Kept open for the whole test, so that the terminal's modes can still be read after the
    // console has closed and the master does not see a hang-up.
    int slave_ = -1;
    std::string name_;
};

class ConsoleTest : public DoorTest {
protected:
    void TearDown() override
    {
        // A terminal made inside the test body is already destroyed here, so a console still open
        // is closed on a terminal that has hung up.
        console_close();
        unsetenv("KESTREL_CONSOLE");
        DoorTest::TearDown();
    }

    void open_console_on(const SysopTerminal& terminal)
    {
        setenv("KESTREL_CONSOLE", terminal.name().c_str(), 1);
        console_open(ConsoleChoice::from_environment);
        ASSERT_TRUE(console_is_open());
    }
};

// Text in several colours, box characters and control glyphs.
void draw_sample_screen()
{
    screen_set_colour(14, 1);
    screen_move_cursor(1, 1);
    screen_write("\xC9\xCD\xCD\xBB Yellow on blue");
    screen_set_colour(28, 0);
    screen_move_cursor(3, 70);
    // Of these 26 characters 11 fit from column 70 to column 80, and the other 15 go on to row 4.
    screen_write("Blink bright red, wrapping");
    screen_set_colour(0, 7);
    // The length of 14 is given because the text holds two NULs, one of them at its end; without
    // it the text would stop at the first.
    screen_put_cells(25, 1, std::string("\x01\x02\x1b\x7f\xff\x00 status\x00", 14));
    screen_set_colour(9, 6);
    // The bottom right cell, where a terminal may wrap and scroll the page once a character is
    // written.
    screen_put_cells(25, 80, "!");
    screen_move_cursor(12, 34);
}

void expect_terminal_shows_the_screen(const CallerTerminal& terminal)
{
    EXPECT_EQ(diff_against_screen(terminal), std::vector<CellDifference>{});
    EXPECT_EQ(terminal.cursor_row(), screen_cursor_row());
    EXPECT_EQ(terminal.cursor_column(), screen_cursor_column());
}

TEST_F(ConsoleTest, MirrorShowsTheModelCellForCell)
{
    SysopTerminal sysop;
    open_console_on(sysop);
    CallerTerminal terminal(CallerCharset::utf8);

    draw_sample_screen();
    console_flush();
    terminal.feed(sysop.painted());
    expect_terminal_shows_the_screen(terminal);

    // Every colour pair the PC has.
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < 32; ++foreground) {
            screen_set_colour(foreground, background);
            // Each pair gets two cells: backgrounds take rows 5 to 12, and foreground 31 starts at
            // column 1 + 31 * 2 = 63, so all 256 fit on the screen at once.
            screen_put_cells(5 + background, 1 + foreground * 2, "Ab");
        }
    }
    screen_show_cursor(false);
    console_flush();
    const std::string repaint = sysop.painted();
    terminal.feed(repaint);
    expect_terminal_shows_the_screen(terminal);
    EXPECT_NE(repaint.find("\x1b[?25l"), std::string::npos);
}

TEST_F(ConsoleTest, OnlyChangedCellsAreRepainted)
{
    SysopTerminal sysop;
    open_console_on(sysop);
    CallerTerminal terminal(CallerCharset::utf8);
    draw_sample_screen();
    console_flush();
    terminal.feed(sysop.painted());

    console_flush();
    EXPECT_EQ(sysop.painted(), "");

    screen_put_cells(20, 40, "Z");
    console_flush();
    const std::string repaint = sysop.painted();
    // Enough for a cursor position, a colour and one glyph, and far below the 2000 cells of a full
    // repaint.
    EXPECT_LT(repaint.size(), 30u);
    terminal.feed(repaint);
    expect_terminal_shows_the_screen(terminal);
}

TEST_F(ConsoleTest, DoorTextNeverReachesTheTerminalRaw)
{
    SysopTerminal sysop;
    open_console_on(sysop);
    CallerTerminal terminal(CallerCharset::utf8);
    screen_write("Keep me");
    console_flush();
    terminal.feed(sysop.painted());

    screen_move_cursor(2, 1);
    // The door's text holds a clear-screen, a title sequence, a shift-out and the one-byte form of
    // ESC[ (0x9B), all of which a terminal could act on if they arrived raw. The literal is split
    // so that the 1 is not read as part of the \x9b escape.
    screen_write("Joe\x1b[2J\x1b]0;owned\x07\x0e\x9b"
                 "1mBob");
    console_flush();
    const std::string repaint = sysop.painted();
    terminal.feed(repaint);

    EXPECT_EQ(repaint.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(repaint.find("\x1b]"), std::string::npos);
    EXPECT_EQ(repaint.find('\x0e'), std::string::npos);
    // ESC reaches the terminal as the left arrow that code page 437 draws for it, E2 86 90 in
    // UTF-8, and the bytes after it are plain text.
    EXPECT_NE(repaint.find("Joe\xE2\x86\x90[2J\xE2\x86\x90]0;owned"), std::string::npos);
    EXPECT_EQ(terminal.cell(2, 4).glyph, U'←');
    EXPECT_EQ(terminal.cell(1, 1).glyph, U'K');
    expect_terminal_shows_the_screen(terminal);
}

TEST_F(ConsoleTest, TerminalIsRawWhileOpenAndRestoredAtTheEnd)
{
    SysopTerminal sysop;
    termios before{};
    ASSERT_EQ(tcgetattr(sysop.slave(), &before), 0);
    // Echo has to be on beforehand, or finding it off while the console is open would prove
    // nothing.
    ASSERT_NE(before.c_lflag & ECHO, 0u);

    open_console_on(sysop);
    termios during{};
    ASSERT_EQ(tcgetattr(sysop.slave(), &during), 0);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    // Only input handling changes; the output modes stay as the terminal had them.
    EXPECT_EQ(during.c_oflag, before.c_oflag);

    screen_show_cursor(false);
    // The console is not closed directly here: the end of the process has to do it and give the
    // terminal back.
    process_finish();
    EXPECT_FALSE(console_is_open());
    termios after{};
    ASSERT_EQ(tcgetattr(sysop.slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    // The terminal gets its cursor and its own colours back, on a fresh line
    // below the page (the LF as the terminal's output processing makes it).
    const std::string painted = sysop.painted();
    // Checked first because the subtraction on the next line is unsigned and would wrap round for
    // a shorter text.
    ASSERT_GE(painted.size(), CONSOLE_HAND_BACK.size());
    EXPECT_EQ(painted.substr(painted.size() - CONSOLE_HAND_BACK.size()), CONSOLE_HAND_BACK);
}

TEST_F(ConsoleTest, SmallTerminalShowsTheTopLeftPartOnly)
{
    SysopTerminal sysop(20, 40);
    open_console_on(sysop);
    // Rows run from B on row 1 to Z on row 25, so a row painted in the wrong place, or a page that
    // scrolled, shows as a difference.
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        screen_put_cells(row, 1, std::string(SCREEN_COLUMNS, static_cast<char>('A' + row)));
    screen_move_cursor(24, 70);
    console_flush();
    const std::string painted = sysop.painted();

    CallerTerminal terminal(CallerCharset::utf8);
    terminal.feed(painted);
    EXPECT_EQ(diff_cells(terminal,
                         [](int row, int column) {
                             // Inside the 20 by 40 corner the model's cell is expected, and
                             // elsewhere a blank one.
                             return row <= 20 && column <= 40 ? local_screen_cell(row, column)
                                                              : TerminalCell{};
                         }),
              std::vector<CellDifference>{});
    // The model's cursor at 24,70 lies outside the small terminal, so it is shown at the nearest
    // place inside it.
    EXPECT_EQ(terminal.cursor_row(), 20);
    EXPECT_EQ(terminal.cursor_column(), 40);
    // The emulator alone might not show a position beyond the edge, as a terminal moves it to the
    // last row or column, so the numbers sent are checked too.
    const std::regex position("\x1b\\[(\\d+);(\\d+)H");
    for (std::sregex_iterator it(painted.begin(), painted.end(), position), end; it != end; ++it) {
        EXPECT_LE(std::stoi((*it)[1]), 20);
        EXPECT_LE(std::stoi((*it)[2]), 40);
    }
}

TEST_F(ConsoleTest, BellSoundsOncePerRing)
{
    SysopTerminal sysop;
    open_console_on(sysop);
    // Takes away what opening the console painted, so that the next reading holds the bells alone.
    sysop.painted();
    screen_write("\a\a");
    console_flush();
    EXPECT_EQ(sysop.painted(), "\a\a");
    console_flush();
    EXPECT_EQ(sysop.painted(), "");
}

TEST_F(ConsoleTest, OutputIsFlushedEvery50Milliseconds)
{
    SysopTerminal sysop;
    open_console_on(sysop);
    sysop.painted();
    screen_write("a");
    // At 49 ms the write of b must not flush yet. The further 2 ms make 51, so the write of c
    // does, and it carries all three letters.
    fake_clock_advance(0.049);
    screen_write("b");
    EXPECT_EQ(sysop.painted(), "");
    fake_clock_advance(0.002);
    screen_write("c");
    EXPECT_NE(sysop.painted().find("abc"), std::string::npos);
}

TEST_F(ConsoleTest, KeysFromTheTerminal)
{
    SysopTerminal sysop;
    open_console_on(sysop);
    // Takes the fake keyboard out, so that keys are read from the console's terminal.
    keyboard_install(nullptr);
    EXPECT_EQ(keyboard_input_fd(), console_input_fd());

    sysop.type("\x1b[Aq\r\x7f");
    // An arrow key comes back from one read as two bytes, a NUL and the scan code. The DEL that
    // follows later comes back as a backspace.
    EXPECT_EQ(keyboard_read_key(), (std::string{'\0', static_cast<char>(SCAN_UP)}));
    EXPECT_EQ(keyboard_read_key(), "q");
    EXPECT_EQ(keyboard_read_key(), "\r");
    EXPECT_EQ(keyboard_read_key(), "\b");
    EXPECT_EQ(keyboard_read_key(), "");

    sysop.type("\x1b");
    // A lone ESC may be the start of an arrow key, so it is held and the read gives nothing. It is
    // still held after 49 ms and comes out as a key after 51.
    EXPECT_EQ(keyboard_read_key(), "");
    fake_clock_advance(0.049);
    EXPECT_EQ(keyboard_read_key(), "");
    fake_clock_advance(0.002);
    EXPECT_EQ(keyboard_read_key(), "\x1b");
}

// The 50 ms of a held sequence count from the read that found it to the
// next byte's arrival: a look after them that finds nothing lets the ESC
// out, and what comes later is keys of its own. Bytes a late read finds
// waiting came while the door was busy and join the sequence.
TEST_F(ConsoleTest, TheRestOfASequenceMustComeWithin50ms)
{
    SysopTerminal sysop;
    open_console_on(sysop);
    keyboard_install(nullptr);
    sysop.type("\x1b");
    EXPECT_EQ(keyboard_read_key(), "");
    fake_clock_advance(0.04);
    sysop.type("[A");
    EXPECT_EQ(keyboard_read_key(), (std::string{'\0', static_cast<char>(SCAN_UP)}));

    sysop.type("\x1b");
    EXPECT_EQ(keyboard_read_key(), "");
    fake_clock_advance(0.06);
    EXPECT_EQ(keyboard_read_key(), "\x1b");
    sysop.type("[A");
    EXPECT_EQ(keyboard_read_key(), "[");
    EXPECT_EQ(keyboard_read_key(), "A");
    EXPECT_EQ(keyboard_read_key(), "");

    sysop.type("\x1b");
    EXPECT_EQ(keyboard_read_key(), "");
    sysop.type("[A");
    fake_clock_advance(0.06);
    EXPECT_EQ(keyboard_read_key(), (std::string{'\0', static_cast<char>(SCAN_UP)}));
    EXPECT_EQ(keyboard_read_key(), "");
}

double seconds_since(const timespec& start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still give the right sum: from 1.9 s to 2.1 s it is
    // 1 - 0.8 = 0.2.
    return static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
}

struct PauseCase {
    const char* name;
    std::string typed;
    int typed_after_ms;
    // Bounds in real seconds for a pause of one second. The lone ESC ends it early, but not before
    // its hold of about 50 ms is over.
    double at_least, at_most;
};

TEST_F(ConsoleTest, PauseOnTheRealClockBlocksUntilItsTimeOrAKey)
{
    const PauseCase cases[] = {
        {"nothing typed", "", 0, 1.0, 1.3},
        {"a key", "k", 200, 0.15, 0.5},
        {"a lone ESC", "\x1b", 0, 0.04, 0.3},
    };
    clock_install(nullptr);
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        SysopTerminal sysop;
        open_console_on(sysop);
        keyboard_install(nullptr);
        std::thread typist([&] {
            if (c.typed.empty())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(c.typed_after_ms));
            // Uses press and not type, because the pause may read the key before a poll on the
            // slave has seen it.
            sysop.press(c.typed);
        });
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        const double processor_before = processor_seconds();
        keyboard_pause_seconds(1);
        const double elapsed = seconds_since(start);
        typist.join();
        EXPECT_GE(elapsed, c.at_least);
        EXPECT_LE(elapsed, c.at_most);
        // Elapsed time alone cannot tell a blocked wait from a busy loop; the processor time used
        // can.
        EXPECT_LT(processor_seconds() - processor_before, 0.1) << "the pause spun";
        EXPECT_EQ(keyboard_read_key(), "") << "the key ending the pause is used up";
        // The terminal belongs to this round of the loop, so the console has to let go of it
        // before the next round opens another.
        console_close();
    }
}

TEST_F(ConsoleTest, HungUpTerminalIsDropped)
{
    SysopTerminal sysop;
    open_console_on(sysop);
    keyboard_install(nullptr);
    sysop.close_master();

    // The read is what finds the hang-up: it returns no key and drops the console. Writing and
    // flushing afterwards must still work with no terminal there.
    EXPECT_EQ(keyboard_read_key(), "");
    EXPECT_FALSE(console_is_open());
    EXPECT_EQ(console_input_fd(), -1);
    screen_write("still fine");
    console_flush();
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every cell of the screen a new glyph, so each flush repaints all of it.
void change_every_cell(int round)
{
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        screen_put_cells(row, 1, std::string(SCREEN_COLUMNS, static_cast<char>('A' + round % 26)));
}

// A sysop terminal that stops reading (a dead ssh session) holds nothing up:
// flushes, waits and the close go on at once, what it did not take waits as
// changed cells, and once it reads again it gets the screen as it is now.
TEST_F(ConsoleTest, AStalledTerminalHoldsNothingUpAndCatchesUpWhenItReads)
{
    SysopTerminal sysop;
    open_console_on(sysop);
    CallerTerminal terminal(CallerCharset::utf8);
    terminal.feed(sysop.painted());

    constexpr int ROUNDS = 300; // a few megabytes of painting, far past the terminal's buffers
    const auto start = std::chrono::steady_clock::now();
    // Nobody reads the master during this loop, so the terminal's buffers fill up and the later
    // flushes find no room.
    for (int round = 0; round < ROUNDS; ++round) {
        change_every_cell(round);
        console_flush();
    }
    const double flushing = seconds_since(start);
    EXPECT_LT(flushing, 3.0) << "flushes into a stalled terminal took " << flushing << " s";
    const int pending_fd = console_pending_output_fd();
    ASSERT_GE(pending_fd, 0) << "the terminal never stalled";

    // The terminal reads again while the door waits: the wait wakes as soon
    // as the terminal takes output.
    std::string caught_up;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        caught_up = sysop.painted();
    });
    const auto waiting = std::chrono::steady_clock::now();
    // The limit is 10 seconds and the reader starts after 200 ms, so waking within 3 seconds shows
    // that the terminal taking output ended the wait, not the limit.
    wait_for_input(10000);
    const double woke = seconds_since(waiting);
    // Both threads write caught_up, so the reader has to be finished before the loop below adds to
    // it.
    reader.join();
    EXPECT_LT(woke, 3.0) << "the wait woke after " << woke << " s";
    // Each flush may fill the buffers again, so flushing and reading take turns until nothing is
    // pending. The limit of 100 passes makes a console that never catches up fail the test and not
    // hang it.
    for (int pass = 0; pass < 100 && console_pending_output_fd() >= 0; ++pass) {
        console_flush();
        caught_up += sysop.painted();
    }
    console_flush();
    caught_up += sysop.painted();
    EXPECT_EQ(console_pending_output_fd(), -1);
    terminal.feed(caught_up);
    expect_terminal_shows_the_screen(terminal);
    // Only the buffers' worth and one screen came, not every round painted.
    const std::size_t one_screen = SCREEN_ROWS * (SCREEN_COLUMNS + 8);
    // Painting every round would take at least 300 * 2000 = 600000 bytes, so staying under 200000
    // shows that outdated rounds were left out.
    EXPECT_LT(caught_up.size(), 200000u) << "one screen is " << one_screen << " bytes";

    // Stalled again at the end: the close gives up quickly and still hands
    // the terminal's mode back.
    for (int round = 0; round < ROUNDS; ++round) {
        change_every_cell(round);
        console_flush();
    }
    // The terminal must really be stalled at this point, or a quick close would prove nothing.
    ASSERT_GE(console_pending_output_fd(), 0);
    const auto closing = std::chrono::steady_clock::now();
    console_close();
    const double closed = seconds_since(closing);
    EXPECT_LT(closed, 3.0) << "the close took " << closed << " s";
    termios after{};
    ASSERT_EQ(tcgetattr(sysop.slave(), &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
}

// A line that may be stdio holds standard error back for the caller with
// standard input/output, until the run turns out local.
TEST_F(ConsoleTest, AStdioLineHoldsStandardErrorForTheCallerUntilTheRunIsLocal)
{
    struct LineCase {
        std::vector<std::string> lines;
        bool held;
    };
    // A stdio line counts wherever it stands in the list, as the second case shows; a device or a
    // passed descriptor does not hold standard error.
    const LineCase cases[] = {
        {{}, false},
        {{"stdio"}, true},
        {{"/dev/ttyS2", "stdio"}, true},
        {{"/dev/ttyS0"}, false},
        {{"fd:3"}, false},
    };
    // The console KESTREL_CONSOLE names (none here) stays the console.
    ScopedEnv no_console("KESTREL_CONSOLE", "none");
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lines));
        // The flag belongs to the whole process, so it is cleared to make sure that what is read
        // below was set by this open.
        process_set_stderr_is_line(false);
        console_open(ConsoleChoice::from_environment, c.lines);
        EXPECT_EQ(process_stderr_is_line(), c.held);
        console_run_is_local();
        EXPECT_FALSE(process_stderr_is_line());
        EXPECT_FALSE(console_is_open());
    }
}

TEST_F(ConsoleTest, NoneAndNonTerminalsGiveNoConsole)
{
    // Four ways to end up without a console: the word none, an empty value, a device that opens
    // but is no terminal, and a path that does not exist.
    for (const char* value : {"none", "", "/dev/null", "/nonexistent/tty"}) {
        setenv("KESTREL_CONSOLE", value, 1);
        console_open(ConsoleChoice::from_environment);
        EXPECT_FALSE(console_is_open()) << value;
        EXPECT_EQ(console_input_fd(), -1);
    }
    SysopTerminal sysop;
    setenv("KESTREL_CONSOLE", sysop.name().c_str(), 1);
    // The caller's choice of no console wins even though the variable names a terminal that would
    // work.
    console_open(ConsoleChoice::none);
    EXPECT_FALSE(console_is_open());
}

} // namespace
