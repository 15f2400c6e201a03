// What lies around the door cannot freeze it, exhaust it or make it write
// elsewhere: a sysop terminal that stopped reading, FIFOs where data files
// belong, huge sparse files, a memory limit below a file's size, links where
// the door writes. In each the door ends on SIGTERM within a fraction of a
// second (the figure is recorded), hands both terminals back and changes
// nothing outside the node's directory.
#include "support/board_node.h"
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uintmax_t TWO_GIB = std::uintmax_t{1} << 31;
// Under the memory limit: a line larger than all the memory the door may use.
constexpr rlim_t MEMORY_LIMIT = rlim_t{128} << 20;
constexpr std::uintmax_t LARGER_THAN_THE_LIMIT = std::uintmax_t{192} << 20;
constexpr double ENDS_WITHIN_SECONDS = 3.0;
const char* const PROMPT = "SLAP THAT KEY";
const char* const KEPT = "kept outside\r\n";

// prefix, then a hole of size bytes (read as NULs, no disk used), then suffix.
void write_sparse(const fs::path& path, const std::string& prefix, std::uintmax_t size,
                  const std::string& suffix = "")
{
    write_file(path, prefix);
    fs::resize_file(path, prefix.size() + size);
    std::ofstream(path, std::ios::binary | std::ios::app) << suffix;
}

void make_fifo(const fs::path& path)
{
    fs::remove(path);
    if (mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo failed");
}

void link_to_outside(const fs::path& link, const char* target)
{
    fs::remove(link);
    fs::create_symlink(fs::path("../outside") / target, link);
}

// CHAIN.TXT whose line 2 (the caller's handle) is a hole of size NULs.
void write_huge_handle(const fs::path& node, std::uintmax_t size)
{
    const std::vector<std::string> lines = sample_chain_lines();
    const std::vector<std::string> rest(lines.begin() + 2, lines.end());
    write_sparse(node / "CHAIN.TXT", lines[0] + "\r\n", size, "\r\n" + crlf_lines(rest));
}

// How the test waits before it sends SIGTERM.
enum class Until {
    caller_text, // what the caller received holds `what`
    file_made,   // the node directory holds the file `what`
    a_moment,    // a moment into the run, inside the read of a huge file
    own_end,     // the door ends by itself; the time is taken from the start
};

struct Case {
    const char* name;
    void (*make)(const fs::path& node);
    const char* what;
    Until until;
    int exit_status;
    const char* local_screen_shows; // nullptr: nothing asked
    const char* instance = nullptr; // WWIV_INSTANCE
    bool console_stalled = false;
    bool memory_limit = false;
};

const Case CASES[] = {
    {"StalledConsole", [](const fs::path&) {}, PROMPT, Until::caller_text, 0, "Hang up gently.",
     nullptr, true},
    {"FifoQuotes", [](const fs::path& node) { make_fifo(node / "quotes.txt"); },
     "Error Caused by 1", Until::caller_text, 0, "Error Caused by 1"},
    {"FifoNetworks", [](const fs::path& node) { make_fifo(node / "data/NETWORKS.DAT"); },
     "Error Caused by 1", Until::caller_text, 0, "Error Caused by 1"},
    {"FifoChainTxt", [](const fs::path& node) { make_fifo(node / "CHAIN.TXT"); }, "",
     Until::own_end, 0, "CHAIN.TXT not found Error!"},
    {"FifoNumberedChain", [](const fs::path& node) { make_fifo(node / "CHAIN.002"); }, "",
     Until::own_end, 1, "KESTREL stopped: Path/File access error", "2"},
    {"HugeNetworks",
     [](const fs::path& node) { write_sparse(node / "data/NETWORKS.DAT", "", TWO_GIB); },
     "STATDAT.NET", Until::file_made, 0, nullptr},
    {"HugeQuoteLine", [](const fs::path& node) { write_sparse(node / "quotes.txt", "", TWO_GIB); },
     "", Until::a_moment, 0, nullptr},
    {"HugeDropFileLine", [](const fs::path& node) { write_huge_handle(node, TWO_GIB); }, "",
     Until::a_moment, 0, nullptr},
    {"MemoryLimitQuoteLine",
     [](const fs::path& node) { write_sparse(node / "quotes.txt", "", LARGER_THAN_THE_LIMIT); },
     PROMPT, Until::caller_text, 0, nullptr, nullptr, false, true},
    {"MemoryLimitDropFileLine",
     [](const fs::path& node) { write_huge_handle(node, LARGER_THAN_THE_LIMIT); }, PROMPT,
     Until::caller_text, 0, nullptr, nullptr, false, true},
    {"LinkedStatdat", [](const fs::path& node) { link_to_outside(node / "STATDAT.NET", "kept"); },
     "Error Caused by 1", Until::caller_text, 0, "Error Caused by 1"},
    {"DanglingStatdat", [](const fs::path& node) { link_to_outside(node / "STATDAT.NET", "made"); },
     "Error Caused by 1", Until::caller_text, 0, "Error Caused by 1"},
    {"LinkedDebugMul",
     [](const fs::path& node) {
         fs::remove(node / "CHAIN.TXT");
         link_to_outside(node / "DEBUG.MUL", "kept");
     },
     "", Until::a_moment, 0, "1. Network Files do not exist"},
    // The snapshot writes only over a regular file: the link stays, and so
    // does the file outside.
    {"LinkedSnapshot", [](const fs::path& node) { link_to_outside(node / "snapshot.txt", "kept"); },
     PROMPT, Until::caller_text, 0, nullptr},
};

std::map<std::string, std::string> contents_of(const fs::path& directory)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(directory))
        contents[entry.path().filename().string()] = read_file(entry.path());
    return contents;
}

// HUPCL aside: a line the door opened goes back with it off, by design.
bool settings_as_found(const PtyPair& terminal)
{
    const termios now = terminal.slave_settings();
    const termios& found = terminal.initial_settings();
    return now.c_iflag == found.c_iflag && now.c_oflag == found.c_oflag &&
           now.c_lflag == found.c_lflag && (now.c_cflag & ~HUPCL) == (found.c_cflag & ~HUPCL);
}

// The door's whole address space below the file's size; only the door
// started meanwhile inherits it.
class MemoryLimit {
public:
    MemoryLimit()
    {
        getrlimit(RLIMIT_AS, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = MEMORY_LIMIT;
        setrlimit(RLIMIT_AS, &limited);
    }
    ~MemoryLimit() { setrlimit(RLIMIT_AS, &saved_); }
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;

private:
    rlimit saved_{};
};

std::unique_ptr<DoorProcess> start_door(const DoorRunOptions& options, bool memory_limit)
{
    std::optional<MemoryLimit> limit;
    if (memory_limit)
        limit.emplace();
    return std::make_unique<DoorProcess>(options);
}

class SurroundingsTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        fs::create_directories(node());
        fs::create_directories(outside());
        write_sample_node(node());
        write_file(outside() / "kept", KEPT);
    }

    fs::path node() const { return scratch.path() / "node"; }
    fs::path outside() const { return scratch.path() / "outside"; }

    // SIGTERM once the case's point is reached; the seconds to the end.
    double end_door(DoorProcess& door, const Case& c, Clock::time_point started)
    {
        switch (c.until) {
        case Until::caller_text:
            EXPECT_TRUE(door.wait_for_caller(c.what, 30)) << door.caller_received();
            break;
        case Until::file_made:
            for (int pass = 0; pass < 300 && !fs::exists(node() / c.what); ++pass)
                door.wait_for_caller("\x01never", 0.05);
            EXPECT_TRUE(fs::exists(node() / c.what));
            break;
        case Until::a_moment:
            door.wait_for_caller("\x01never", 0.3);
            break;
        case Until::own_end:
            EXPECT_EQ(door.wait_exit(ENDS_WITHIN_SECONDS), c.exit_status) << door.output();
            return seconds_since(started);
        }
        const auto signalled = Clock::now();
        kill(door.pid(), SIGTERM);
        EXPECT_EQ(door.wait_exit(10), c.exit_status) << door.output();
        return seconds_since(signalled);
    }

    ScratchDir scratch;
};

TEST_P(SurroundingsTest, EndsAtOnceHandsBackItsTerminalsAndWritesNothingOutside)
{
    const Case& c = GetParam();
    if (c.memory_limit && UNDER_ADDRESS_SANITIZER)
        GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a memory limit";
    c.make(node());
    const auto outside_before = contents_of(outside());
    const bool snapshot_linked = fs::is_symlink(node() / "snapshot.txt");

    DoorRunOptions options;
    options.binary = KESTREL_BINARY;
    options.node_directory = node();
    options.console_stalled = c.console_stalled;
    if (c.instance != nullptr)
        options.environment.emplace_back("WWIV_INSTANCE", c.instance);
    const auto started = Clock::now();
    std::unique_ptr<DoorProcess> door = start_door(options, c.memory_limit);
    const double seconds = end_door(*door, c, started);

    RecordProperty("seconds_to_end", std::to_string(seconds));
    std::printf("%s: ended %.3f s after %s\n", c.name, seconds,
                c.until == Until::own_end ? "its start" : "SIGTERM");
    EXPECT_LT(seconds, ENDS_WITHIN_SECONDS);
    ASSERT_NE(door->console_terminal(), nullptr);
    EXPECT_TRUE(settings_as_found(*door->console_terminal()));
    ASSERT_NE(door->caller_terminal(), nullptr);
    EXPECT_TRUE(settings_as_found(*door->caller_terminal()));
    EXPECT_EQ(contents_of(outside()), outside_before);
    // A plain file, or the planted link left as it was.
    EXPECT_EQ(fs::is_symlink(node() / "snapshot.txt"), snapshot_linked);
    if (c.local_screen_shows != nullptr) {
        const std::string shown = read_snapshot(door->snapshot_path()).screen_text();
        EXPECT_NE(shown.find(c.local_screen_shows), std::string::npos) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SurroundingsTest, ::testing::ValuesIn(CASES), CaseName{});

// A crash (a fatal signal from outside or from within) skips the door's
// clean-up, but not the hand-back: both terminals and the board's descriptor
// go back as found, and a caller on standard input/output gets no word of
// the run-time's.
TEST(FatalSignalTest, BothTerminalsAndTheBoardsDescriptorGoBackAsFound)
{
    struct Case {
        const char* name;
        CallerLine line;
        int signal;
    };
    const Case cases[] = {
        {"SIGSEGV, caller on stdio", CallerLine::stdio, SIGSEGV},
        {"SIGQUIT, caller on stdio", CallerLine::stdio, SIGQUIT},
        {"SIGABRT, caller on a named port", CallerLine::named_device, SIGABRT},
        {"SIGBUS, caller on a socket", CallerLine::socket, SIGBUS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        write_sample_node(scratch.path());
        DoorRunOptions options;
        options.binary = KESTREL_BINARY;
        options.node_directory = scratch.path();
        options.caller_line = c.line;
        DoorProcess door(options);
        ASSERT_TRUE(door.wait_for_caller(PROMPT)) << door.caller_received();
        const std::size_t received = door.caller_received().size();
        kill(door.pid(), c.signal);
        const int status = door.wait_exit(ENDS_WITHIN_SECONDS);
        EXPECT_TRUE(settings_as_found(*door.console_terminal()));
        if (door.caller_terminal() != nullptr) {
            EXPECT_TRUE(settings_as_found(*door.caller_terminal()));
        }
        if (c.line != CallerLine::named_device) {
            EXPECT_EQ(door.caller_line_status_flags() & O_NONBLOCK, 0);
        }
        if (UNDER_ADDRESS_SANITIZER) // its report of the signal comes first
            continue;
        EXPECT_EQ(status, 128 + c.signal);
        EXPECT_EQ(door.caller_received().size(), received)
            << door.caller_received().substr(received);
    }
}

} // namespace
