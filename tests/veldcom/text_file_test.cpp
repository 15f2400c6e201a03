#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/veldcom/text_file.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/platform/internal/wait.h"
#include "support/caller_terminal.h"
#include "support/control_codes.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

using namespace kestrel;

namespace {

const std::string CTRL_Z = "\x1a";

class TextFileTest : public AnsiLineTest {
protected:
    const std::string& sent() { return scripted_line().sent; }
};

TEST_F(TextFileTest, MissingOrEmptyFileIsReportedWithTheBell)
{
    write_file("EMPTY.TXT", "");
    for (const std::string name : {"NOPE.TXT", "EMPTY.TXT"}) {
        SetUp();
        show_text_file(name, 0);
        EXPECT_EQ(sent(), sgr("0;1;33;40") + name + " " + sgr("0;1;5;31;40") + "NOT" +
                              sgr("0;1;33;40") + " Found!\x07\r\n");
        const std::string shown = name + " NOT Found!";
        EXPECT_EQ(screen_row_text(1).substr(0, shown.size() + 1), shown + " ");
        EXPECT_EQ(screen_cell(1, 1).attribute, 0x0E);
        EXPECT_EQ(screen_cell(1, static_cast<int>(name.size()) + 2).attribute, 0x8C); // N of NOT
        EXPECT_EQ(screen_cursor_row(), 2);
        EXPECT_EQ(local_screen().bells, 0u); // the bell is the caller's
    }
    EXPECT_TRUE(std::filesystem::exists("EMPTY.TXT"));
}

// The caller gets the bytes as stored up to the first Ctrl-Z, a lone LF as
// CR LF; commas, quotes, blanks, tabs and code page 437 pass unchanged.
TEST_F(TextFileTest, TheCallerGetsTheFileAsWritten)
{
    struct Case {
        const char* name;
        std::string file;
        std::string sent;
    };
    const Case cases[] = {
        {"commas and quotes",
         "   Indented line, with a comma\r\n\"Quoted\" text  \r\nLast line\r\n",
         "   Indented line, with a comma\r\n\"Quoted\" text  \r\nLast line\r\n"},
        {"written on Linux", "one\ntwo\n\nthree", "one\r\ntwo\r\n\r\nthree"},
        {"a lone CR stays", "over\rprint\r\n", "over\rprint\r\n"},
        {"tabs, CP437 and colour codes", "\t\xc9\xcd\xbb " + C + "2x\r\n",
         "\t\xc9\xcd\xbb " + C + "2x\r\n"},
        {"Ctrl-Z ends it", "shown\r\n" + CTRL_Z + "SAUCE00 record\r\n", "shown\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        write_file("SHOW.TXT", c.file);
        show_text_file("SHOW.TXT", 0);
        EXPECT_EQ(sent(), c.sent);
        EXPECT_EQ(files_open_count(), 0);
    }
}

// Locally each line is drawn as local_ansi_print draws it, a line a row.
TEST_F(TextFileTest, TheLocalScreenDrawsALineARow)
{
    write_file("SHOW.TXT", "one,two\r\n  \"three, four\",five\nsix" + CTRL_Z + "seven\r\n");
    show_text_file("SHOW.TXT", 0);
    const std::vector<std::string> rows = {"one,two", "  \"three, four\",five", "six"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        EXPECT_EQ(screen_row_text(row).substr(0, rows[i].size() + 1), rows[i] + " ") << row;
    }
    EXPECT_EQ(screen_cursor_row(), 4);
}

// A lone CR returns the cursor to column 1 on both screens: a file that
// overprints and old Mac text leave the local screen as the caller's
// terminal shows them, row for row, cursor included; a CR LF cut between two
// pieces of a long line is still one line end.
TEST_F(TextFileTest, ALoneCrReturnsTheLocalCursorAsTheCallersTerminalDoes)
{
    const std::pair<const char*, std::string> files[] = {
        {"overprinted", "over\rprint\r\nnext\r\n"},
        {"old Mac text", "one\rtwo\rthree\r\n"},
        {"a row of bars drawn over", "[          ]\r[====\r[=======   ]\r\n"},
        {"two lone CRs", "ab\r\rc\r\n"},
        {"CR LF cut between pieces", std::string(32'766, 'x') + "\r\nnext\r\n"},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        SetUp();
        write_file("SHOW.TXT", file);
        show_text_file("SHOW.TXT", 0);
        CallerTerminal terminal;
        terminal.feed(sent());
        EXPECT_EQ(diff_against_screen(terminal), std::vector<CellDifference>{});
        EXPECT_EQ(screen_cursor_row(), terminal.cursor_row());
        EXPECT_EQ(screen_cursor_column(), terminal.cursor_column());
    }
}

// A line longer than 32,767 bytes (art rows with no line end at all) is
// shown whole, in pieces, the local interpreter's state kept from one to the
// next; a CR LF cut between two pieces stays one line end.
TEST_F(TextFileTest, ALongLineIsShownWholeInPieces)
{
    std::string art;
    while (art.size() < 100'000)
        art += "\x1b[1;31m" + std::string(70, '\xdb');
    const std::string cut_line_end = std::string(32'766, 'x') + "\r\n" + "next\r\n";
    for (const std::string& file : {art, cut_line_end}) {
        SetUp();
        write_file("LONG.ANS", file);
        show_text_file("LONG.ANS", 0);
        EXPECT_EQ(sent().size(), file.size());
        EXPECT_TRUE(sent() == file);
    }
    SetUp();
    write_file("LONG.ANS", art);
    show_text_file("LONG.ANS", 0);
    EXPECT_EQ(screen_cell(1, 1).attribute, 0x0C); // bright red from the first sequence on
    EXPECT_EQ(screen_cell(screen_cursor_row() - 1, 1).attribute, 0x0C);
}

TEST_F(TextFileTest, ConsoleMethodPrintsTheFileWithItsColourCodesToBothSides)
{
    use_local_output(LocalOutput::console);
    write_file("SHOW.TXT", "one,two\n" + C + "2six\r\n");
    show_text_file("SHOW.TXT", 0);
    EXPECT_EQ(sent(), "one,two\r\n" + sgr("0;1;33;40") + "six\r\n");
    EXPECT_EQ(screen_row_text(1).substr(0, 8), "one,two ");
    EXPECT_EQ(screen_row_text(2).substr(0, 4), "six ");
    EXPECT_EQ(screen_cell(2, 1).attribute, 0x0E);
}

TEST_F(TextFileTest, BlankTypedOnEitherSideStopsTheDisplayWhenAsked)
{
    struct Case {
        std::int16_t space_aborts;
        std::vector<std::string> local_keys;
        std::string caller_keys;
        std::string shown;
    };
    const Case cases[] = {
        {-1, {"x", "y", " "}, "", "ab"},
        {-1, {}, " ", ""},
        {0, {"x", " ", "y"}, " ", "abcd"}, // every key is used up all the same
        {1, {" "}, "", "abcd"},            // only -1 lets a blank stop it
    };
    for (const Case& c : cases) {
        SetUp();
        write_file("ABCD.TXT", "a\r\nb\r\nc\r\nd\r\n");
        fake_keyboard().assign(c.local_keys.begin(), c.local_keys.end());
        for (char key : c.caller_keys)
            scripted_line().incoming.push_back(static_cast<unsigned char>(key));
        show_text_file("ABCD.TXT", c.space_aborts);
        std::string lines;
        for (char shown : c.shown)
            lines += std::string(1, shown) + "\r\n";
        EXPECT_EQ(sent(), lines) << c.space_aborts;
        EXPECT_TRUE(fake_keyboard().empty());
        EXPECT_TRUE(scripted_line().incoming.empty());
        EXPECT_EQ(files_open_count(), 0);
    }
}

TEST_F(TextFileTest, LostCarrierWithTheTrapOnStopsAndClosesTheFile)
{
    door.trap_events = FLAG_ON;
    set_numbered_error_trap([](int) {});
    write_file("ABCD.TXT", "a\r\nb\r\nc\r\nd\r\n");
    scripted_line().drop_carrier_after = 2;
    show_text_file("ABCD.TXT", 0);
    EXPECT_EQ(sent(), "a\r");
    EXPECT_EQ(files_open_count(), 0);
}

TEST_F(TextFileTest, TypeSlowlyPausesAFewMillisecondsACharacter)
{
    const double start = fake_clock().monotonic;
    type_slowly("abc");
    EXPECT_EQ(sent(), "abc");
    EXPECT_EQ(screen_row_text(1).substr(0, 4), "abc ");
    EXPECT_NEAR(fake_clock().monotonic - start, 3 * TYPE_SLOWLY_PAUSE_MS / 1000.0, 1e-9);
    EXPECT_GE(fake_clock().idle_calls, 3);

    type_slowly("");
    EXPECT_EQ(sent(), "abc");
    EXPECT_NEAR(fake_clock().monotonic - start, 3 * TYPE_SLOWLY_PAUSE_MS / 1000.0, 1e-9);
}

double thread_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A key the caller sent and nobody reads does not cut the pauses short: they
// sleep their length on the system clocks instead of waking at once for it.
TEST_F(TextFileTest, TypeSlowlySleepsWhileAKeyWaitsUnread)
{
    clock_install(nullptr);
    int unread[2];
    ASSERT_EQ(pipe2(unread, O_CLOEXEC), 0);
    ASSERT_EQ(write(unread[1], "k", 1), 1);
    wait_set_line_fd(unread[0]);
    const std::string text(40, 'x');

    const auto start = std::chrono::steady_clock::now();
    const double cpu_at_start = thread_cpu_seconds();
    type_slowly(text);
    const double cpu = thread_cpu_seconds() - cpu_at_start;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    wait_set_line_fd(-1);
    close(unread[0]);
    close(unread[1]);
    EXPECT_EQ(sent(), text);
    EXPECT_GE(elapsed.count(), 40 * TYPE_SLOWLY_PAUSE_MS / 1000.0);
    EXPECT_LT(cpu, elapsed.count() / 4) << "processor seconds in " << elapsed.count();
}

// An ANSI screen shown to a caller and on the local screen with the status
// line on, the caller's side rendered by a real terminal emulator.
class AnsiScreenTest : public TextFileTest {
protected:
    void SetUp() override
    {
        TextFileTest::SetUp();
        door.status_line_on = FLAG_ON;
        screen_set_window(1, 24);
        screen_put_cells(25, 1, "STATUS");
    }
};

const std::filesystem::path ANSI_SCREEN = std::filesystem::path(KESTREL_SOURCE_DIR) / "tests" /
                                          "fixtures" / "ansi" / "library_screen.ans";

// A place where the two screens differ: cells row, first-last (caller's
// rows, after the file's last line end scrolled its screen once), and why.
struct Difference {
    int row;
    int first_column;
    int last_column;
    const char* why;
};

const Difference BY_DESIGN[] = {
    {16, 3, 11, "K erases from the cursor whatever its parameter; 2K erases the whole line"},
    {17, 3, 21, "the parameter text 01 is not 1: no bright"},
    {20, 14, 23, "ESC[m is no reset locally: the colour is set again from the state"},
    {21, 19, 33, "J erases nothing locally unless it is 2J; the caller's terminal erases below"},
};

// libvterm 0.1.4 has no ANSI.SYS save and restore (CSI s, CSI u); a BBS
// terminal has them and agrees with the local screen.
const Difference EMULATOR_GAP[] = {
    {13, 14, 20, "locally <- back is at the saved place"},
    {13, 48, 54, "the emulator leaves it after far away"},
};

bool lies_in(const CellDifference& cell, const Difference& place)
{
    return cell.row == place.row && cell.column >= place.first_column &&
           cell.column <= place.last_column;
}

TEST_F(AnsiScreenTest, CallerAndLocalScreenAgreeWhereTheInterpreterFollowsAnsi)
{
    show_text_file(ANSI_SCREEN.string(), 0);
    CallerTerminal terminal;
    terminal.feed(sent());

    // The file's last line goes to row 25 and its line end scrolls the
    // caller's screen once. Locally that move scrolls the print window (row
    // 25 is the status line's) and the line end scrolls it once more, so
    // the local screen shows the caller's rows 2-24 on rows 1-23.
    constexpr int SHIFT = 1;
    const std::vector<CellDifference> differences = diff_cells(
        terminal, [](int row, int column) { return local_screen_cell(row - SHIFT, column); },
        1 + SHIFT, SCREEN_ROWS);

    std::vector<Difference> places(std::begin(BY_DESIGN), std::end(BY_DESIGN));
    places.insert(places.end(), std::begin(EMULATOR_GAP), std::end(EMULATOR_GAP));
    for (const CellDifference& cell : differences) {
        EXPECT_TRUE(std::any_of(places.begin(), places.end(), [&](const Difference& place) {
            return lies_in(cell, place);
        })) << cell;
    }
    for (const Difference& place : places) {
        EXPECT_TRUE(std::any_of(differences.begin(), differences.end(),
                                [&](const CellDifference& cell) { return lies_in(cell, place); }))
            << "no longer differs: " << place.why;
    }

    // The bytes as stored, up to the Ctrl-Z before the SAUCE record.
    const std::string file = read_file(ANSI_SCREEN);
    EXPECT_EQ(sent(), file.substr(0, file.find('\x1a')));
    EXPECT_EQ(sent().find("SAUCE"), std::string::npos);
    EXPECT_EQ(screen_row_text(25).substr(0, 7), "STATUS ");
    EXPECT_EQ(screen_row_text(23).substr(0, 23), "The caller's bottom row");
}

} // namespace
