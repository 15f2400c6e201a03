// The built door run as a board runs it, its caller and its sysop on
// pseudo-terminals.
#include "kestrel/platform/internal/glyphs.h"
#include "support/board_node.h"
#include "support/caller_terminal.h"
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/stats_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

// Gives the report's eight lines below its time stamp, with no line end after the last. An empty
// stage keeps the blank after "by", as a report shows it when it comes before any stage is set.
std::string report_text(const std::string& stage)
{
    return "-------------------------\r\n"
           "1. Network Files do not exist\r\n"
           "2. WWIV was improperly installed (or Non-WWIV BBS)\r\n"
           "3. Two nodes loaded at 100% same time\r\n"
           "4. Invalid COM port, Do not clone com ports\r\n"
           "-------------------------\r\n"
           "Error Caused by " +
           stage + "\r\nEnding program";
}

// ---- The node directory and the run ----

class StatsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The chain is a complete one by default, so a test that needs another overwrites or
        // removes it before it starts the door.
        write_file(node() / "CHAIN.TXT", crlf_lines(sample_chain_lines()));
        write_page_node_files(node());
    }

    const std::filesystem::path& node() const { return scratch.path(); }

    // WWIV_INSTANCE and the like come in through the environment; with none given the door runs as
    // node 1, which the status line shows as (001).
    DoorRunOptions options(std::vector<std::pair<std::string, std::string>> environment = {}) const
    {
        DoorRunOptions run;
        run.binary = KESTREL_BINARY;
        run.node_directory = node();
        run.environment = std::move(environment);
        return run;
    }

    void write_chain(const std::vector<std::string>& lines) const
    {
        write_file(node() / "CHAIN.TXT", crlf_lines(lines));
    }

    ScratchDir scratch;
};

// The blanks are added before the conversion because a CP437 character is one byte, so size()
// counts columns; in UTF-8 it no longer would. "Ending program" has 14 characters and gets 66
// blanks. The text may hold at most 80 bytes, as the unsigned subtraction would wrap beyond that.
std::string padded_utf8(const std::string& cp437)
{
    return cp437_to_utf8(cp437 + std::string(80 - cp437.size(), ' '));
}

// The local screen as the snapshot has it, in the caller terminal's terms.
ExpectedCell snapshot_cells(const Snapshot& snapshot)
{
    // Rows and columns count from 1 on the terminal and from 0 in the snapshot, so row 24 is
    // rows[23]. The snapshot is held by reference and must outlive the returned function.
    return [&snapshot](int row, int column) {
        const auto r = static_cast<std::size_t>(row - 1);
        const auto c = static_cast<std::size_t>(column - 1);
        return TerminalCell{snapshot.rows[r][c], snapshot.attributes[r][c]};
    };
}

// The caller's terminal shows what the sysop's screen shows, the network
// padded with NULs included: its node number stands in the same column.
void expect_caller_sees_the_sysop_screen(const std::string& caller_bytes, const Snapshot& snapshot)
{
    CallerTerminal terminal;
    terminal.feed(caller_bytes);
    // Row 25 is left out: it holds the sysop's status line, which the caller never gets.
    for (const CellDifference& difference : diff_cells(terminal, snapshot_cells(snapshot), 1, 24))
        ADD_FAILURE() << difference;
    // The 22 columns are 3 letters, 12 blanks and the 7 characters of " @40000". A terminal that
    // gave the NULs no width would put the node number 12 columns too far left.
    EXPECT_EQ(snapshot.text_at(10, 45, 22),
              cp437_to_utf8(std::string("ABC") + std::string(12, ' ') + " @40000"));
    EXPECT_EQ(terminal.cursor_row(), snapshot.cursor_row);
    EXPECT_EQ(terminal.cursor_column(), snapshot.cursor_column);
}

TEST_F(StatsPageTest, TheCallersKeyEndsThePage)
{
    DoorProcess door(options());
    // The key goes out only once the prompt is complete; that also makes the byte-for-byte
    // comparison below one of a finished page.
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.output();
    EXPECT_EQ(door.caller_received(), expected_page(sample_chain_lines(), ""));
    door.send_caller("x");
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_EQ(door.caller_received(), expected_page(sample_chain_lines(), "") + PAGE_PROMPT_ERASE);

    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    expect_caller_sees_the_sysop_screen(door.caller_received(), snapshot);
    // The blank after each \xB3 also ends the hex escape, which would otherwise swallow digits
    // such as those of 38400.
    const std::string left = "NIGHTHAWK \xB3 38400 Baud \xB3 59 Min. \xB3 ";
    const std::string title = "KESTREL 3.00 Node (001)";
    // The left part is 35 columns and the title 23, so 22 blanks between them push the title
    // against the right edge.
    EXPECT_EQ(snapshot.row_text(25),
              cp437_to_utf8(left + std::string(80 - left.size() - title.size(), ' ') + title));
    // Index 24 is row 25. 0x1E is yellow on blue in PC text attributes, and the assertion stops at
    // the first wrong cell instead of reporting up to 80.
    for (std::uint8_t attribute : snapshot.attributes[24])
        ASSERT_EQ(attribute, 0x1E);
    EXPECT_FALSE(snapshot.cursor_shown);
    EXPECT_EQ(snapshot.window_top, 1);
    EXPECT_EQ(snapshot.window_bottom, 24);

    // A run that reached the page leaves STATDAT.NET behind empty and writes no log.
    EXPECT_TRUE(std::filesystem::is_regular_file(node() / "STATDAT.NET"));
    EXPECT_EQ(std::filesystem::file_size(node() / "STATDAT.NET"), 0u);
    EXPECT_FALSE(std::filesystem::exists(node() / "DEBUG.MUL"));
}

TEST_F(StatsPageTest, TheSysopsKeyEndsThePage)
{
    DoorProcess door(options());
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.output();
    // The bytes the caller gets must be the same whichever side pressed the key, and the sysop's
    // "q" must not show up among them.
    door.send_console("q");
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_EQ(door.caller_received(), expected_page(sample_chain_lines(), "") + PAGE_PROMPT_ERASE);
    expect_caller_sees_the_sysop_screen(door.caller_received(),
                                        read_snapshot(door.snapshot_path()));
}

TEST_F(StatsPageTest, ACallerWithoutAnsiIsRefused)
{
    std::vector<std::string> lines = sample_chain_lines();
    lines[13] = "0";
    write_chain(lines);
    DoorProcess door(options());
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_EQ(door.caller_received(), "I'm sorry you need Ansi to use this program");
    // The refusal comes before the door creates STATDAT.NET.
    EXPECT_FALSE(std::filesystem::exists(node() / "STATDAT.NET"));
}

struct ReportCase {
    const char* name;
    std::vector<std::string> chain; // empty: the fixture's CHAIN.TXT
    const char* removed;            // a file of the node taken away
    // Also tells the test what the caller should get: an empty stage means the port was not open
    // yet, so nothing.
    const char* stage;
    int first_row; // where the report starts on the local screen
};

class FatalReportRunTest : public StatsPageTest,
                           public ::testing::WithParamInterface<ReportCase> {};

TEST_P(FatalReportRunTest, ReportsTheStageWhereTheCursorStood)
{
    const ReportCase& run = GetParam();
    if (!run.chain.empty())
        write_chain(run.chain);
    if (*run.removed != '\0')
        std::filesystem::remove(node() / run.removed);
    DoorProcess door(options());
    // The key is pressed on the console because the caller's port may not have been opened in the
    // run.
    EXPECT_EQ(door.wait_exit_pressing_console_key(" "), 0) << door.output();

    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    // The stamp changes with each run, so only its shape is checked: 6 + 10 + 1 + 8 columns of
    // text and 55 blanks fill the row's 80.
    EXPECT_TRUE(
        std::regex_match(snapshot.row_text(run.first_row),
                         std::regex("ERROR \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d {55}")))
        << snapshot.row_text(run.first_row);
    std::istringstream report_lines(report_text(run.stage));
    int row = run.first_row + 1;
    // getline splits at LF and leaves the CR, which is dropped here; the last line has neither.
    for (std::string line; std::getline(report_lines, line); ++row) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_EQ(snapshot.row_text(row), padded_utf8(line)) << "row " << row;
    }
    // One stamp row and eight report rows were passed, so a report starting on row 16 ends on row
    // 24, just above the status line.
    EXPECT_EQ(row, run.first_row + 9);
    EXPECT_FALSE(std::filesystem::exists(node() / "DEBUG.MUL"));

    // Before the port is open the report is the sysop's alone.
    const std::string& caller = door.caller_received();
    if (std::string(run.stage).empty()) {
        EXPECT_EQ(caller, "");
        return;
    }
    const std::string report = report_text(run.stage);
    // Guards the subtraction below, which would wrap if the caller had received less than the
    // report.
    ASSERT_GE(caller.size(), report.size());
    // Only the tail is compared, since screen output may come before the report.
    EXPECT_EQ(caller.substr(caller.size() - report.size()), report);
    // A report below row 1 stands under a partly drawn page, whose network line on row 10 can be
    // checked too. One starting on row 1 has no page, so only the cells are compared.
    if (run.first_row > 1) {
        expect_caller_sees_the_sysop_screen(caller, snapshot); // over the page
    } else {
        CallerTerminal terminal;
        terminal.feed(caller);
        EXPECT_EQ(diff_cells(terminal, snapshot_cells(snapshot), 1, 24),
                  std::vector<CellDifference>{});
    }
}

// Cuts the sample short; a count above its length would add empty lines instead.
std::vector<std::string> first_lines(std::size_t count)
{
    std::vector<std::string> lines = sample_chain_lines();
    lines.resize(count);
    return lines;
}

// The drop file cut to 20 lines fails before the port opens and names no stage; cut to 33 it fails
// at stage 2, with the caller connected.
INSTANTIATE_TEST_SUITE_P(
    Failures, FatalReportRunTest,
    ::testing::Values(ReportCase{"ShortDropFile", first_lines(20), "", "", 1},
                      ReportCase{"ChainTxtOfFewerThan35Items", first_lines(33), "", "2", 1},
                      ReportCase{"MissingNetworksDat", {}, "data/NETWORKS.DAT", "1", 1},
                      ReportCase{"MissingQuotes", {}, "quotes.txt", "1", 16}),
    CaseName{});

// A multi-node board: the node's numbered drop file becomes CHAIN.TXT, its
// lines ending in CR LF whatever they ended in.
TEST_F(StatsPageTest, InstanceThreeCopiesItsDropFileAndShowsItsNode)
{
    // With the fixture's file gone, the CHAIN.TXT read back below can only be the one the door
    // made.
    std::filesystem::remove(node() / "CHAIN.TXT");
    std::string lf_lines;
    for (const std::string& line : sample_chain_lines())
        lf_lines += line + "\n";
    lf_lines.pop_back(); // the last line without a line end
    write_file(node() / "CHAIN.003", lf_lines);
    DoorProcess door(options({{"WWIV_INSTANCE", "3"}}));
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.output();
    door.send_caller("x");
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_EQ(read_file(node() / "CHAIN.TXT"), crlf_lines(sample_chain_lines()));
    EXPECT_EQ(door.caller_received(), expected_page(sample_chain_lines(), "3") + PAGE_PROMPT_ERASE);
    const std::string title = "KESTREL 3.00 Node (003)";
    // Only the end is compared. The title is plain ASCII, so its byte count is right even though
    // the \xB3 bars before it take several bytes in UTF-8.
    const std::string status_line = read_snapshot(door.snapshot_path()).row_text(25);
    EXPECT_EQ(status_line.substr(status_line.size() - title.size()), title);
}

TEST_F(StatsPageTest, InstanceFiveNamesItsNodeInTheLogLine)
{
    std::vector<std::string> lines = sample_chain_lines();
    lines[19] = "600"; // a rate no port takes
    lines[30] = "600";
    write_file(node() / "CHAIN.005", crlf_lines(lines));
    // The blank after the 5 must not matter: the door still has to find CHAIN.005 and print (005).
    DoorProcess door(options({{"WWIV_INSTANCE", "5 "}}));
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_EQ(read_file(node() / "CHAIN.TXT"), crlf_lines(lines));
    const std::string log = read_file(node() / "DEBUG.MUL");
    EXPECT_EQ(log.substr(0, 55), "Invalid Baudrate Error!  KESTREL 3.00 Node (005) Date >");
    // After the 55 fixed characters come 19 for date and time, as in 10 + 1 + 8, and 2 for the
    // line end. The length also shows that just one entry was written.
    EXPECT_EQ(log.size(), 55u + 19u + 2u) << log;
    EXPECT_EQ(door.caller_received(), "");
}

} // namespace
