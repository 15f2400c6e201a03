// The whole door run in process against what goes wrong on a real board: a
// line that takes no byte, a log that cannot be written, files that are
// directories, drop files that are huge or hold NULs and absurd numbers,
// huge network and quote files, a caller who floods the line. Each must end
// as a board would want: the page, a clear message or the fatal error
// report, with nothing written where it should not be.
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/random.h"
#include "support/board_node.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/fakes.h"
#include "support/full_disk.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrel;

namespace {

namespace fs = std::filesystem;

const std::string LOG_STAMP = "KESTREL 3.00 Node (001) Date >12-24-2026 10:00:00\r\n";
const std::string WRITE_FAILED = "Error Writing Character to Com Port.  ";
const std::string QUOTE = "Hang up gently.";
// The caller's screen once the page is done: the prompt rubbed out.
const std::string PROMPT_ERASED = "\b \b\b \b";
constexpr long TEN_MEGABYTES = 10 * 1000 * 1000;

// The local screen read row after row, so text written from the middle of a
// row is found across its wrap.
std::string screen_text()
{
    std::string text;
    for (int row = 1; row <= 25; ++row)
        text += screen_row_text(row);
    return text;
}

bool screen_shows(const std::string& text)
{
    return screen_text().find(text) != std::string::npos;
}

std::string padded_row(const std::string& text)
{
    return text + std::string(80 - text.size(), ' ');
}

// The report's last two lines, one under the other, on the local screen.
bool report_shown(const std::string& stage)
{
    for (int row = 1; row < 25; ++row)
        if (screen_row_text(row) == padded_row("Error Caused by " + stage) &&
            screen_row_text(row + 1) == padded_row("Ending program"))
            return true;
    return false;
}

std::set<std::string> node_files()
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.insert(entry.path().filename().string());
    return names;
}

void write_chain_with(int line_number, const std::string& value)
{
    std::vector<std::string> lines = sample_chain_lines();
    lines[static_cast<std::size_t>(line_number - 1)] = value;
    write_file("CHAIN.TXT", crlf_lines(lines));
}

class FaultTest : public DoorTest {
protected:
    void SetUp() override
    {
        DoorTest::SetUp();
        write_sample_node(".");
    }

    // One run as a board starts it; the key the page waits for is typed on
    // the sysop's keyboard.
    int run(const std::vector<std::string>& arguments = {"CHAIN.TXT"})
    {
        files_before = node_files();
        fake_keyboard().push_back("x");
        return run_kestrel_in_process(arguments);
    }

    // Whatever the ending, the port and every file are closed and no file
    // appeared but those named.
    void expect_only_new_files(const std::set<std::string>& allowed)
    {
        EXPECT_FALSE(scripted_line().opened);
        EXPECT_EQ(files_open_count(), 0);
        for (const std::string& name : node_files()) {
            EXPECT_TRUE(files_before.count(name) == 1 || allowed.count(name) == 1) << name;
        }
    }

    void expect_page_drawn()
    {
        EXPECT_EQ(screen_row_text(19).find(QUOTE), 32u);
        EXPECT_FALSE(screen_shows("Error Caused by"));
        const std::string& sent = scripted_line().sent;
        EXPECT_EQ(sent.substr(sent.size() - PROMPT_ERASED.size()), PROMPT_ERASED);
        expect_only_new_files({"STATDAT.NET"});
        EXPECT_EQ(read_file("STATDAT.NET"), "");
    }

    std::set<std::string> files_before;
};

TEST_F(FaultTest, ALineThatRefusesEveryWriteEndsInTheLogLineAfterOneHundredTries)
{
    scripted_line().failing_writes = -1;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(scripted_line().write_calls, 100);
    EXPECT_EQ(scripted_line().sent, "");
    EXPECT_TRUE(screen_shows(WRITE_FAILED));
    EXPECT_EQ(read_file("DEBUG.MUL"), WRITE_FAILED + LOG_STAMP);
    expect_only_new_files({"STATDAT.NET", "DEBUG.MUL"});
}

// A log that cannot take its line is a failure like any other: the report
// follows the missing drop file's message.
TEST_F(FaultTest, ALogThatCannotBeWrittenEndsInTheReport)
{
    struct Case {
        const char* name;
        void (*make_log)();
        bool disk_full;
    };
    const Case cases[] = {
        {"on a full disk", [] { write_file("DEBUG.MUL", ""); }, true},
        {"where a directory is", [] { fs::create_directory("DEBUG.MUL"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_door_state();
        fs::remove_all("DEBUG.MUL");
        fs::remove("CHAIN.TXT");
        c.make_log();
        std::optional<FullDisk> full;
        if (c.disk_full)
            full.emplace();
        EXPECT_EQ(run(), 0);
        full.reset();
        EXPECT_TRUE(screen_shows("CHAIN.TXT not found Error!"));
        EXPECT_TRUE(report_shown(""));
        expect_only_new_files({});
    }
    EXPECT_TRUE(fs::is_empty("DEBUG.MUL"));
}

// Root writes anywhere: the run that must find its directory read-only
// drops to nobody first, in a child of its own.
void become_unprivileged()
{
    constexpr uid_t NOBODY = 65534;
    if (geteuid() != 0)
        return;
    if (setgroups(0, nullptr) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
        setresuid(NOBODY, NOBODY, NOBODY) != 0) {
        std::fputs("cannot drop privileges\n", stderr);
        std::_Exit(99);
    }
}

TEST_F(FaultTest, ALogInAReadOnlyDirectoryEndsInTheReport)
{
    fs::remove("CHAIN.TXT");
    files_before = node_files();
    ASSERT_EQ(chmod(".", 0555), 0);
    EXPECT_EXIT(
        {
            become_unprivileged();
            const int status = run_kestrel_in_process();
            const std::string shown = screen_text();
            std::fwrite(shown.data(), 1, shown.size(), stderr);
            std::exit(status);
        },
        ::testing::ExitedWithCode(0),
        "CHAIN.TXT not found Error!.*Error Caused by +Ending program");
    chmod(".", 0755);
    EXPECT_EQ(node_files(), files_before);
}

// The report itself cannot be sent and its log line cannot be written: the
// second failure stops the door plainly, as nothing catches it.
TEST_F(FaultTest, AFullDiskUnderALineThatRefusesWritesStopsPlainly)
{
    constexpr std::size_t ROOM = 65536;
    write_file("DEBUG.MUL", std::string(ROOM, 'x'));
    scripted_line().failing_writes = -1;
    EXPECT_EXIT(
        {
            const FullDisk full(ROOM);
            std::exit(run());
        },
        ::testing::ExitedWithCode(1), "KESTREL stopped: Disk full");
}

TEST_F(FaultTest, AFileThatIsADirectoryEndsInTheReportAtItsStage)
{
    struct Case {
        const char* directory;
        const char* stage;
    };
    for (const Case& c : {Case{"STATDAT.NET", "1"}, Case{"CHAIN.TXT", ""}}) {
        SCOPED_TRACE(c.directory);
        reset_door_state();
        write_sample_node(".");
        fs::remove(c.directory);
        fs::create_directory(c.directory);
        EXPECT_EQ(run(), 0);
        EXPECT_TRUE(report_shown(c.stage));
        EXPECT_TRUE(fs::is_empty(c.directory));
        expect_only_new_files({});
        fs::remove(c.directory);
    }
}

TEST_F(FaultTest, ADropFileOfOneTenMegabyteLineEndsInTheReport)
{
    for (const char* name : {"CHAIN.TXT", "DOOR.SYS", "DORINFO1.DEF"}) {
        SCOPED_TRACE(name);
        reset_door_state();
        write_file(name, std::string(TEN_MEGABYTES, '7'));
        EXPECT_EQ(run({name}), 0);
        EXPECT_TRUE(report_shown(""));
        EXPECT_EQ(scripted_line().baud, 0); // it ended before the line was opened
        expect_only_new_files({});
    }
}

TEST_F(FaultTest, NulBytesInTheDropFileReachTheCallerAsTheyAre)
{
    const std::string handle("NIGHT\0HAWK", 10);
    std::vector<std::string> lines = sample_chain_lines();
    lines[1] = handle;
    lines[4] = std::string("3\0"
                           "4",
                           3); // the age stops at the NUL
    lines[21] = std::string("\0\0", 2);
    write_file("CHAIN.TXT", crlf_lines(lines));
    EXPECT_EQ(run(), 0);
    expect_page_drawn();
    EXPECT_EQ(door.age, 3);
    EXPECT_NE(scripted_line().sent.find(handle + " "), std::string::npos);
    EXPECT_EQ(screen_row_text(6).substr(19, 10), handle);
    EXPECT_EQ(screen_row_text(25).substr(0, 10), handle);
}

// Numbers no board writes: each ends the door one of the ways it ends.
TEST_F(FaultTest, AbsurdNumbersEndThePageOrTheRefusedRate)
{
    enum class End { page, refused_rate };
    struct Case {
        const char* value;
        int line;
        End end;
    };
    const Case cases[] = {
        {"1e999", 5, End::page},         // the age saturates; the page shows the item
        {"-99999999999", 11, End::page}, // the security level
        {"1e999", 14, End::page},        // the ANSI flag: on
        {"nan", 16, End::page},          // no seconds left, shown as 0 minutes
        {"-0", 16, End::page},
        {"1e999", 16, End::page}, // minutes beyond the status line's field saturate
        {"-99999999999", 16, End::page},
        {"99999999999", 20, End::page},         // the caller's rate, shown as the item
        {"-0", 20, End::page},                  // local: no line at all
        {"99999999999", 21, End::page},         // a port with no device behind it
        {"99999999999", 31, End::refused_rate}, // the port's rate
        {"1e999", 31, End::refused_rate},
        {"nan", 31, End::page}, // no rate to open the line at: local
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line ") + std::to_string(c.line) + " holding " + c.value);
        reset_door_state();
        fs::remove("DEBUG.MUL");
        write_chain_with(c.line, c.value);
        EXPECT_EQ(run(), 0);
        switch (c.end) {
        case End::page:
            EXPECT_EQ(screen_row_text(19).find(QUOTE), 32u);
            EXPECT_FALSE(fs::exists("DEBUG.MUL"));
            break;
        case End::refused_rate:
            EXPECT_TRUE(screen_shows("Error Initializing Port!"));
            EXPECT_EQ(read_file("DEBUG.MUL"), "Invalid Baudrate Error!  " + LOG_STAMP);
            EXPECT_EQ(scripted_line().sent, "");
            break;
        }
        EXPECT_EQ(files_open_count(), 0);
    }
}

TEST_F(FaultTest, TenMegabytesOfNetworksShowTheFirstSevenAndEndThePage)
{
    std::string networks;
    for (int record = 0; networks.size() < static_cast<std::size_t>(TEN_MEGABYTES); ++record)
        networks +=
            network_record("NET" + std::to_string(record), static_cast<std::uint16_t>(record));
    write_file("data/NETWORKS.DAT", networks);
    EXPECT_EQ(run(), 0);
    expect_page_drawn();
    for (int row = 8; row <= 14; ++row)
        EXPECT_EQ(screen_row_text(row).substr(44, 4), "NET" + std::to_string(row - 8));
}

double middle_draw()
{
    return 0.5;
}

TEST_F(FaultTest, AQuoteFileOfTwoHundredThousandLinesGivesTheLineDrawn)
{
    constexpr int LINE_COUNT = 200000;
    std::string quotes;
    for (int line = 1; line <= LINE_COUNT; ++line)
        quotes += "Quote number " + std::to_string(line) + "\r\n";
    write_file("quotes.txt", quotes);
    random_install(middle_draw);
    EXPECT_EQ(run(), 0);
    // 0.5 of the 200,001 chances picks 100,000: its line before it.
    EXPECT_NE(screen_row_text(19).find("Quote number 99999 "), std::string::npos);
    EXPECT_FALSE(screen_shows("Error Caused by"));
}

// A failure of the standard library inside the page (memory running out, a
// length or index out of range, anything else) goes through the door's error
// trap like any run-time error: the report at the page's stage, a clean end.
TEST_F(FaultTest, AStandardFailureInsideThePageEndsInTheReport)
{
    struct Case {
        const char* name;
        double (*draw)();
    };
    const Case cases[] = {
        {"out of memory", []() -> double { throw std::bad_alloc(); }},
        {"out of range", []() -> double { throw std::out_of_range("draw"); }},
        {"anything else", []() -> double { throw std::logic_error("draw"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_door_state();
        fs::remove("STATDAT.NET");
        random_install(c.draw);
        EXPECT_EQ(run(), 0);
        EXPECT_TRUE(report_shown("1"));
        expect_only_new_files({"STATDAT.NET"});
    }
}

// The caller types a megabyte while the page is drawn: the first byte is the
// key, the rest stays unread, and the page goes out as it always does.
TEST_F(FaultTest, ACallerFloodingTheLineGetsThePageAndEndsIt)
{
    EXPECT_EQ(run(), 0);
    const std::string page = scripted_line().sent;

    reset_door_state();
    fs::remove("STATDAT.NET");
    constexpr std::size_t FLOOD_BYTES = 1 << 20;
    for (std::size_t i = 0; i < FLOOD_BYTES; ++i) {
        unsigned char byte = static_cast<unsigned char>(i * 7 + 1);
        if (byte == 0x11 || byte == 0x13)
            byte = 'x'; // XON and XOFF stop the output by design
        scripted_line().incoming.push_back(byte);
    }
    files_before = node_files();
    EXPECT_EQ(run_kestrel_in_process(), 0);
    EXPECT_EQ(scripted_line().sent, page);
    EXPECT_EQ(scripted_line().incoming.size(), FLOOD_BYTES - 1);
    expect_page_drawn();
}

} // namespace
