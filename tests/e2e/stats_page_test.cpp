// The built door run as a board runs it, its caller and its sysop on
// pseudo-terminals.
#include "platform/glyphs.h"
#include "support/board_node.h"
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/repeated_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string QUOTE = "Hang up gently.";

// ---- What the caller receives, built from the page's layout ----

std::string at(int row, int column)
{
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// The colour codes the page uses, as the caller receives them.
const std::string C0 = "\x1b[0m";
const std::string C1 = "\x1b[0;1;36;40m";
const std::string C2 = "\x1b[0;1;33;40m";
const std::string C3 = "\x1b[0;35;40m";
const std::string C5 = "\x1b[0;32;40m";
const std::string C7 = "\x1b[0;34;40m";
const std::string C9 = "\x1b[0;1;32;40m";

// The rainbow's colours 9 to 15 on black.
const std::vector<std::string> RAINBOW = {"\x1b[0;1;34;40m", "\x1b[0;1;32;40m", "\x1b[0;1;36;40m",
                                          "\x1b[0;1;31;40m", "\x1b[0;1;35;40m", "\x1b[0;1;33;40m",
                                          "\x1b[0;1;37;40m"};

const std::string H = "\xC4";
const std::string V = "\xB3";

std::string field(int row, const std::string& label, const std::string& value)
{
    return at(row, 3) + C1 + label + C3 + " = " + C2 + " " + value;
}

std::string column_of_bars(int column)
{
    std::string bars;
    for (int row = 6; row <= 14; ++row)
        bars += at(row, column) + V;
    return bars;
}

std::string rainbow(const std::string& text)
{
    std::string coloured;
    for (std::size_t i = 0; i < text.size(); ++i)
        coloured += RAINBOW[(1 + i) % 7] + text[i];
    return coloured;
}

std::string expected_page(const std::string& node_text)
{
    std::string page = "\x1b[2J";
    page += at(2, 1) + std::string(22, ' ') + C7 + "-=<<" + C2 + "KESTREL BY JAX ORRIN " + C1 +
            "[" + C3 + "4.00" + C1 + "]" + C7 + ">>=-";
    page += at(3, 1) + C7 + "\xDA" + repeated(H, 77) + "\xBF";
    page += at(4, 3) + C1 + "Your On" + C2 + " Kestrel's Nest BBS" + C1 + " And your Sysop is" +
            C2 + " Mara Quill" + C1 + " Your on Node " + C2 + "#" + node_text;
    page += at(5, 1) + C7 + "\xC3" + repeated(H, 77) + "\xB4";
    page += at(15, 1) + C7 + repeated(H, 79);
    page += at(4, 1) + V + at(4, 79) + V + at(15, 79) + "\xD9" + at(15, 1) + "\xC0";
    page += at(5, 37) + "\xC2" + at(15, 37) + "\xC1";
    page += column_of_bars(37) + column_of_bars(1) + column_of_bars(79);
    page += field(6, "Handle       ", "NIGHTHAWK") + " " + C3 + "#" + C2 + "1";
    page += field(7, "Realname     ", "Mara Quill");
    page += field(8, "AGE/SEX      ", "34") + C3 + "/" + C2 + "F";
    page += field(9, "GOLD         ", "1250");
    page += field(10, "Sec Level    ", "255");
    page += field(11, "Baud         ", "38400") + C3 + "/" + C2 + "38400";
    page += field(12, "Screen       ", C1 + "A" + C2 + "N" + C3 + "S" + C5 + "I" + C2) + " 80" +
            C3 + "X" + C2 + "25";
    page += field(13, "Uploads K    ", "4096");
    page += field(14, "Downloads K  ", "20480");
    page += "\r\n";
    page += at(6, 45) + C2 + "NetWorks        Node #";
    page += at(7, 45) + C3 + "======================";
    page += at(8, 45) + C9 + "WWIVnet        " + C2 + " @1234";
    page += at(9, 45) + C9 + "FIFTEEN_LETTERS" + C2 + " @1";
    // The NUL-padded name ends at its first NUL and is filled with blanks.
    page += at(10, 45) + C9 + "ABC" + std::string(12, ' ') + C2 + " @40000";
    for (int row = 11; row <= 14; ++row)
        page += at(row, 45);
    page += at(16, 1);
    page += at(17, 1) + C3 + "\xDA" + repeated(H, 77) + "\xBF";
    page += at(18, 1) + std::string(36, ' ') + C3 + " Quote";
    page += at(19, 1) + rainbow(std::string(32, ' ') + QUOTE);
    page += at(20, 1) + C3 + "\xC0" + repeated(H, 77) + "\xD9";
    page += at(23, 1);
    page += at(18, 1) + V + at(19, 1) + V + at(18, 79) + V + at(19, 79) + V;
    page += at(21, 1) + C0 + std::string(29, ' ') + C3 + "-=" + C2 + "<<" + C7 + "SLAP THAT KEY" +
            C2 + ">>" + C3 + "=-";
    return page;
}

const std::string PROMPT_END = "SLAP THAT KEY" + C2 + ">>" + C3 + "=-";
const std::string PROMPT_ERASE = repeated("\b \b", 50);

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
        write_file(node() / "CHAIN.TXT", crlf_lines(sample_chain_lines()));
        std::filesystem::create_directory(node() / "data");
        write_file(node() / "data" / "NETWORKS.DAT", networks_of_every_padding());
        write_file(node() / "quotes.txt", QUOTE + "\r\n");
    }

    const std::filesystem::path& node() const { return scratch.path(); }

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

std::string padded_utf8(const std::string& cp437)
{
    return cp437_to_utf8(cp437 + std::string(80 - cp437.size(), ' '));
}

// The local screen as the snapshot has it, in the caller terminal's terms.
ExpectedCell snapshot_cells(const Snapshot& snapshot)
{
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
    for (const CellDifference& difference : diff_cells(terminal, snapshot_cells(snapshot), 1, 24))
        ADD_FAILURE() << difference;
    EXPECT_EQ(snapshot.text_at(10, 45, 22),
              cp437_to_utf8(std::string("ABC") + std::string(12, ' ') + " @40000"));
    EXPECT_EQ(terminal.cursor_row(), snapshot.cursor_row);
    EXPECT_EQ(terminal.cursor_column(), snapshot.cursor_column);
}

TEST_F(StatsPageTest, TheCallersKeyEndsThePage)
{
    DoorProcess door(options());
    ASSERT_TRUE(door.wait_for_caller(PROMPT_END)) << door.output();
    EXPECT_EQ(door.caller_received(), expected_page(""));
    door.send_caller("x");
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_EQ(door.caller_received(), expected_page("") + PROMPT_ERASE);

    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    expect_caller_sees_the_sysop_screen(door.caller_received(), snapshot);
    const std::string left = "NIGHTHAWK \xB3 38400 Baud \xB3 59 Min. \xB3 ";
    const std::string title = "KESTREL 3.00 Node (001)";
    EXPECT_EQ(snapshot.row_text(25),
              cp437_to_utf8(left + std::string(80 - left.size() - title.size(), ' ') + title));
    for (std::uint8_t attribute : snapshot.attributes[24])
        ASSERT_EQ(attribute, 0x1E);
    EXPECT_FALSE(snapshot.cursor_shown);
    EXPECT_EQ(snapshot.window_top, 1);
    EXPECT_EQ(snapshot.window_bottom, 24);

    EXPECT_TRUE(std::filesystem::is_regular_file(node() / "STATDAT.NET"));
    EXPECT_EQ(std::filesystem::file_size(node() / "STATDAT.NET"), 0u);
    EXPECT_FALSE(std::filesystem::exists(node() / "DEBUG.MUL"));
}

TEST_F(StatsPageTest, TheSysopsKeyEndsThePage)
{
    DoorProcess door(options());
    ASSERT_TRUE(door.wait_for_caller(PROMPT_END)) << door.output();
    door.send_console("q");
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_EQ(door.caller_received(), expected_page("") + PROMPT_ERASE);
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
    EXPECT_FALSE(std::filesystem::exists(node() / "STATDAT.NET"));
}

struct ReportCase {
    const char* name;
    std::vector<std::string> chain; // empty: the fixture's CHAIN.TXT
    const char* removed;            // a file of the node taken away
    const char* stage;
    int first_row; // where the report starts on the local screen
};

void PrintTo(const ReportCase& run, std::ostream* out)
{
    *out << run.name;
}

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
    EXPECT_EQ(door.wait_exit_pressing_console_key(" "), 0) << door.output();

    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    EXPECT_TRUE(
        std::regex_match(snapshot.row_text(run.first_row),
                         std::regex("ERROR \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d {55}")))
        << snapshot.row_text(run.first_row);
    std::istringstream report_lines(report_text(run.stage));
    int row = run.first_row + 1;
    for (std::string line; std::getline(report_lines, line); ++row) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_EQ(snapshot.row_text(row), padded_utf8(line)) << "row " << row;
    }
    EXPECT_EQ(row, run.first_row + 9);
    EXPECT_FALSE(std::filesystem::exists(node() / "DEBUG.MUL"));

    // Before the port is open the report is the sysop's alone.
    const std::string& caller = door.caller_received();
    if (std::string(run.stage).empty()) {
        EXPECT_EQ(caller, "");
        return;
    }
    const std::string report = report_text(run.stage);
    ASSERT_GE(caller.size(), report.size());
    EXPECT_EQ(caller.substr(caller.size() - report.size()), report);
    if (run.first_row > 1) {
        expect_caller_sees_the_sysop_screen(caller, snapshot); // over the page
    } else {
        CallerTerminal terminal;
        terminal.feed(caller);
        EXPECT_EQ(diff_cells(terminal, snapshot_cells(snapshot), 1, 24),
                  std::vector<CellDifference>{});
    }
}

std::vector<std::string> first_lines(std::size_t count)
{
    std::vector<std::string> lines = sample_chain_lines();
    lines.resize(count);
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FatalReportRunTest,
    ::testing::Values(ReportCase{"ShortDropFile", first_lines(20), "", "", 1},
                      ReportCase{"ChainTxtOfFewerThan35Items", first_lines(33), "", "2", 1},
                      ReportCase{"MissingNetworksDat", {}, "data/NETWORKS.DAT", "1", 1},
                      ReportCase{"MissingQuotes", {}, "quotes.txt", "1", 16}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// A multi-node board: the node's numbered drop file becomes CHAIN.TXT, its
// lines ending in CR LF whatever they ended in.
TEST_F(StatsPageTest, InstanceThreeCopiesItsDropFileAndShowsItsNode)
{
    std::filesystem::remove(node() / "CHAIN.TXT");
    std::string lf_lines;
    for (const std::string& line : sample_chain_lines())
        lf_lines += line + "\n";
    lf_lines.pop_back(); // the last line without a line end
    write_file(node() / "CHAIN.003", lf_lines);
    DoorProcess door(options({{"WWIV_INSTANCE", "3"}}));
    ASSERT_TRUE(door.wait_for_caller(PROMPT_END)) << door.output();
    door.send_caller("x");
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_EQ(read_file(node() / "CHAIN.TXT"), crlf_lines(sample_chain_lines()));
    EXPECT_EQ(door.caller_received(), expected_page("3") + PROMPT_ERASE);
    const std::string title = "KESTREL 3.00 Node (003)";
    const std::string status_line = read_snapshot(door.snapshot_path()).row_text(25);
    EXPECT_EQ(status_line.substr(status_line.size() - title.size()), title);
}

TEST_F(StatsPageTest, InstanceFiveNamesItsNodeInTheLogLine)
{
    std::vector<std::string> lines = sample_chain_lines();
    lines[19] = "600"; // a rate no port takes
    lines[30] = "600";
    write_file(node() / "CHAIN.005", crlf_lines(lines));
    DoorProcess door(options({{"WWIV_INSTANCE", "5 "}}));
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_EQ(read_file(node() / "CHAIN.TXT"), crlf_lines(lines));
    const std::string log = read_file(node() / "DEBUG.MUL");
    EXPECT_EQ(log.substr(0, 55), "Invalid Baudrate Error!  KESTREL 3.00 Node (005) Date >");
    EXPECT_EQ(log.size(), 55u + 19u + 2u) << log;
    EXPECT_EQ(door.caller_received(), "");
}

} // namespace
