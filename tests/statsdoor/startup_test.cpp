// The whole start-up run in the test process, on the fake clock, keyboard
// and line.
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/statsdoor/startup.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/fakes.h"
#include "support/pty_pair.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// Builds a valid drop file of 35 lines, which the failing tests cut short. Indexes count from 0,
// so lines[1] is the file's second line.
std::vector<std::string> chain_lines()
{
    std::vector<std::string> lines(35, "0");
    lines[1] = "NIGHTHAWK";
    lines[13] = "1";      // ANSI
    lines[15] = "3540.7"; // seconds left
    lines[17] = "";       // data directory: the node's own
    lines[19] = "38400";  // caller's rate
    lines[20] = "0";      // COM port: 2 is taken
    lines[30] = "38400";  // port rate
    return lines;
}

// Gives each test a complete set of input files and a fixed environment, so that a test changes
// just the one thing it is about.
class StartupTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        write_file("CHAIN.TXT", crlf_lines(chain_lines()));
        write_file("NETWORKS.DAT", "");
        write_file("quotes.txt", "A quote.\r\n");
    }

    int run_kestrel()
    {
        // argv needs writable characters, hence arrays rather than literals, and ends with a null
        // pointer that the count of 2 leaves out. The name is in lower case while the file is
        // CHAIN.TXT, so each run also relies on the lookup ignoring case.
        char program[] = "kestrel";
        char drop_file[] = "chain.txt";
        char* argv[] = {program, drop_file, nullptr};
        return kestrel_main(2, argv);
    }

    // Members are built before SetUp runs, so the settings hold for the whole test. Without
    // WWIV_INSTANCE the door runs as node 001 and reads CHAIN.TXT itself.
    ScopedEnv no_console{"KESTREL_CONSOLE", "none"};
    ScopedEnv no_snapshot{"KESTREL_SCREEN_DUMP", std::nullopt};
    ScopedEnv no_instance{"WWIV_INSTANCE", std::nullopt};
};

TEST_F(StartupTest, OpensTheLineStartsTheTimeAndDrawsThePage)
{
    // Queued before the run because kestrel_main runs to its end in this thread; nothing could
    // press the key later.
    fake_keyboard().push_back("x");
    EXPECT_EQ(run_kestrel(), 0);
    const ScriptedLine& line = scripted_line();
    EXPECT_EQ(line.port, 2);
    EXPECT_EQ(line.baud, 38400);
    EXPECT_EQ(line.flow, 3);
    EXPECT_EQ(line.data_bits, 8);
    EXPECT_EQ(line.parity, 0);
    EXPECT_EQ(line.use_fossil, 1);
    EXPECT_FALSE(line.opened);
    // The limit started at the fake clock's 36000 with 3540 whole seconds.
    EXPECT_EQ(door.time_limit_end, 39540);
    // 3540 seconds are 59 minutes. The \xB3 bytes are followed by a blank, which ends the hex
    // escape.
    EXPECT_EQ(screen_row_text(25).substr(0, 35), "NIGHTHAWK \xB3 38400 Baud \xB3 59 Min. \xB3 ");
    EXPECT_EQ(line.sent.substr(0, 7), "\x1b[2J\x1b[H");
    EXPECT_NE(screen_row_text(19).find("A quote."), std::string::npos);
}

TEST_F(StartupTest, MoreThan32767MinutesLeftShowAs32767)
{
    std::vector<std::string> lines = chain_lines();
    // The display stops at the largest signed 16-bit number. The quote on row 19 shows that the
    // page was still drawn after the large value.
    lines[15] = "2000000.00"; // 33,333 minutes
    write_file("CHAIN.TXT", crlf_lines(lines));
    fake_keyboard().push_back("x");
    EXPECT_EQ(run_kestrel(), 0);
    EXPECT_EQ(screen_row_text(25).substr(0, 38), "NIGHTHAWK \xB3 38400 Baud \xB3 32767 Min. \xB3 ");
    EXPECT_NE(screen_row_text(19).find("A quote."), std::string::npos);
}

TEST_F(StartupTest, AFailureFromTheDropFileOnEndsInTheReport)
{
    std::vector<std::string> lines = chain_lines();
    // Keeps indexes 0 to 11, so the file ends before the ANSI flag, the time and the port
    // settings.
    lines.resize(12);
    write_file("CHAIN.TXT", crlf_lines(lines));
    EXPECT_EQ(run_kestrel(), 0);
    EXPECT_EQ(screen_row_text(2).substr(0, 25), "-------------------------");
    // The 16 characters of text and 64 blanks fill the row, so no cause follows the words.
    EXPECT_EQ(screen_row_text(8), "Error Caused by " + std::string(64, ' '));
    EXPECT_EQ(screen_row_text(9).substr(0, 14), "Ending program");
    EXPECT_FALSE(scripted_line().opened); // the drop file ended before door_init
}

// A numbered error the library raises goes to the report like any failure.
int key_reads = 0;

TEST_F(StartupTest, NumberedErrorsEndInTheReport)
{
    // keyboard_install is given a pointer, so the driver is static and stays valid after the test
    // body returns.
    static const KeyboardDriver raising_keyboard = {
        [] {
            // Raises on the first read alone; a later read gets an empty string, so the report
            // cannot be cut off by a second error.
            if (++key_reads == 1)
                raise_numbered_error(253);
            return std::string();
        },
        [] { return -1; },
    };
    // Reset for runs that repeat the test in one process, where the count would otherwise start
    // above 0 and the error would not be raised.
    key_reads = 0;
    keyboard_install(&raising_keyboard);
    EXPECT_EQ(run_kestrel(), 0);
    // The report follows the prompt, where the cursor stood.
    const std::string& sent = scripted_line().sent;
    // The report begins right behind the prompt's colour codes, with no line break between them.
    // Its time of 10:00:00 is the fake clock's 36000 seconds.
    EXPECT_NE(
        sent.find("SLAP THAT KEY\x1b[0;1;33;40m>>\x1b[0;35;40m=-ERROR 12-24-2026 10:00:00\r\n"),
        std::string::npos);
    // Compared with the very end of what was sent, so output after "Ending program" would fail the
    // test.
    const std::string end = "Error Caused by 1\r\nEnding program";
    EXPECT_EQ(sent.substr(sent.size() - end.size()), end);
}

TEST_F(StartupTest, AFailedNodeSelectionStopsPlainly)
{
    // There is no CHAIN.004, so selecting the node fails. EXPECT_EXIT runs the door in a child
    // process, because this stop ends the process with code 1 and a message on stderr, whereas
    // failures from the drop file on return 0 after the report.
    ScopedEnv instance{"WWIV_INSTANCE", "4"};
    EXPECT_EXIT(run_kestrel(), ::testing::ExitedWithCode(1),
                "kestrel: KESTREL stopped: File not found");
}

// A node instance reads its own copy, yet a copy that is empty or short
// fails as the same CHAIN.TXT fails without an instance: the same screen,
// the same log line but for the node in the title.
TEST_F(StartupTest, AnInstancesEmptyOrShortCopyFailsAsChainTxtWould)
{
    struct Case {
        const char* name;
        std::size_t lines;
        int row;
        std::string shown;
    };
    // The lengths hit different stages: no lines at all, too few for the first reader, and enough
    // for that reader but too few for the items the page needs.
    const std::vector<Case> cases = {
        {"empty", 0, 1, "CHAIN.TXT not found Error!"},
        {"short for the reader", 12, 8, "Error Caused by  "},
        {"short for the page's items", 33, 8, "Error Caused by 2"},
    };
    const auto screen_and_log = [this](const std::string& chain_txt, const char* instance,
                                       const std::string& numbered) {
        // Two runs share one test, so the door's state and the log of the first must go, or the
        // second result would contain traces of it.
        reset_door_state();
        std::filesystem::remove("DEBUG.MUL");
        write_file("CHAIN.TXT", chain_txt);
        if (instance != nullptr)
            write_file("CHAIN.002", numbered);
        const ScopedEnv node("WWIV_INSTANCE",
                             instance ? std::optional<std::string>(instance) : std::nullopt);
        EXPECT_EQ(run_kestrel(), 0);
        std::string seen;
        // Row 25, the status row, is left out of the comparison.
        for (int row = 1; row <= 24; ++row)
            seen += screen_row_text(row) + "\n";
        if (std::filesystem::exists("DEBUG.MUL"))
            seen += read_file("DEBUG.MUL");
        return seen;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = chain_lines();
        lines.resize(c.lines);
        const std::string bytes = c.lines == 0 ? "" : crlf_lines(lines);
        const std::string without_instance = screen_and_log(bytes, nullptr, {});
        // Checked before the second run, which draws over the screen.
        EXPECT_EQ(screen_row_text(c.row).substr(0, c.shown.size()), c.shown);
        // Here CHAIN.TXT is complete and the damaged bytes are in CHAIN.002, so a run that used
        // the original CHAIN.TXT would not fail in the same way.
        std::string with_instance = screen_and_log(crlf_lines(chain_lines()), "2", bytes);
        // The log may carry the node's title, the one difference allowed. Both texts have 10
        // characters, so the swap moves nothing else.
        const std::size_t node = with_instance.find("Node (002)");
        if (node != std::string::npos)
            with_instance.replace(node, 10, "Node (001)");
        EXPECT_EQ(with_instance, without_instance);
    }
}

} // namespace
