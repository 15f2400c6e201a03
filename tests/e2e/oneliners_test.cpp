// The one-liners example door run end to end as boards run it: under every
// drop file and kind of line, and on one board with 20 callers writing on the
// wall at once. KESTREL_ONELINERS_DOOR names a build outside the tree against
// the installed library (make check sets it); otherwise the tree's own.
#include "support/board_node.h"
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/full_disk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

namespace fs = std::filesystem;

const fs::path SOURCE = KESTREL_SOURCE_DIR;
const std::string TITLE = "The One-Liners Wall";
const std::string QUESTION = "Add a line of your own (Y/N)?";
const std::string LINE_PROMPT = "Your line:";
const std::string ON_THE_WALL = "Your line is on the wall.";

fs::path oneliners_binary()
{
    return example_door_binary("KESTREL_ONELINERS_DOOR", ONELINERS_BINARY);
}

// The caller says yes and writes text; the door shows the wall with it and
// ends at the caller's key.
void add_line_and_leave(DoorProcess& door, const std::string& text)
{
    ASSERT_TRUE(door.wait_for_caller(QUESTION)) << door.caller_received() << door.output();
    door.send_caller("y");
    ASSERT_TRUE(door.wait_for_caller(LINE_PROMPT)) << door.caller_received();
    door.send_caller(text + "\r");
    ASSERT_TRUE(door.wait_for_caller(ON_THE_WALL)) << door.caller_received();
    door.send_caller("x");
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
}

// A board as it starts the door: the drop file it writes, where, and the
// line it hands the caller over on.
struct BoardRun {
    const char* name;
    const char* drop_file;  // as the board names it
    bool in_temp_directory; // named by its path in the node's temp directory
    std::string contents;
    CallerLine caller_line;
    const char* line_variable; // "" for none: the drop file names the line
    const char* author;        // the caller's name the drop file gives
};

std::string fixture(const char* path)
{
    return read_file(SOURCE / "tests/fixtures/dropfiles" / path);
}

std::string door32_sys(const std::string& comm_type, const std::string& handle)
{
    return crlf_lines(sample_door32_sys_lines(comm_type, handle, "38400"));
}

const std::string SOCKET = std::to_string(CALLER_SOCKET_FD);

// A board's DOOR32.SYS with the caller's socket where this test hands it over.
std::string with_handle(const std::string& door32_sys, const std::string& handle)
{
    const std::size_t second_line = door32_sys.find('\n') + 1;
    const std::size_t after_handle = door32_sys.find_first_of("\r\n", second_line);
    return door32_sys.substr(0, second_line) + handle + door32_sys.substr(after_handle);
}

const BoardRun BOARD_RUNS[] = {
    // The sample node: rate 0, the sysop at the keyboard of standard
    // input/output.
    {"ChainTxtLocally", "CHAIN.TXT", false, read_file(SOURCE / "examples/node/CHAIN.TXT"),
     CallerLine::stdio, "", "NIGHTHAWK"},
    // A WWIV 5 chain of the stdio kind: chain.txt by its path, the caller on
    // standard input/output.
    {"Wwiv5ChainTxtOnStdio", "chain.txt", true, fixture("wwiv5/chain.txt"), CallerLine::stdio,
     "KESTREL_LINE", "NIGHT OWL"},
    {"DoorSysOnComTwo", "DOOR.SYS", false, fixture("door-sys-31-lines/DOOR.SYS"),
     CallerLine::named_device, "KESTREL_COM2", "JOHN SMITH"},
    {"DorinfoOnComOne", "DORINFO1.DEF", false, fixture("dorinfo-sysop-on-one-line/DORINFO1.DEF"),
     CallerLine::named_device, "KESTREL_COM1", "JOHN SMITH"},
    {"Door32SysTelnetSocket", "DOOR32.SYS", false, door32_sys("2", SOCKET),
     CallerLine::telnet_socket, "", "Marshbird"},
    // WWIV 5 writes comm type 0 with its telnet caller's socket.
    {"Wwiv5Door32SysSocket", "door32.sys", true, with_handle(fixture("wwiv5/door32.sys"), SOCKET),
     CallerLine::telnet_socket, "", "NIGHT OWL"},
    {"Door32SysRawSocketByPath", "door32.sys", true, door32_sys("1", SOCKET), CallerLine::socket,
     "", "Marshbird"},
    // ENiGMA: telnet with no handle, the caller on standard input/output.
    {"Door32SysOnStdio", "door32.sys", false, door32_sys("2", "-1"), CallerLine::stdio, "",
     "Marshbird"},
};

class OnelinersBoardTest : public ::testing::TestWithParam<BoardRun> {
protected:
    fs::path door_directory() const { return scratch.path() / "doors" / "oneliners"; }
    fs::path wall() const { return door_directory() / "oneliners.txt"; }

    DoorRunOptions options(const BoardRun& board) const
    {
        const fs::path drop_directory = board.in_temp_directory
                                            ? scratch.path() / "bbs" / "e" / "1" / "temp"
                                            : door_directory();
        fs::create_directories(door_directory());
        fs::create_directories(drop_directory);
        write_file(drop_directory / board.drop_file, board.contents);
        DoorRunOptions run;
        run.binary = oneliners_binary();
        run.node_directory = door_directory();
        run.arguments = {board.in_temp_directory ? (drop_directory / board.drop_file).string()
                                                 : board.drop_file};
        run.line_variable = board.line_variable;
        run.caller_line = board.caller_line;
        run.socket_kind = StreamSockets::Kind::unix_pair;
        run.console = false;
        run.console_variable = false;
        return run;
    }

    ScratchDir scratch;
};

TEST_P(OnelinersBoardTest, TheCallerReadsTheWallAndAddsALine)
{
    const BoardRun& board = GetParam();
    fs::create_directories(door_directory());
    write_file(wall(), "Zed\tFirst!\r\n");
    DoorProcess door(options(board));
    add_line_and_leave(door, "Hello from " + std::string(board.name));
    EXPECT_NE(door.caller_received().find(TITLE), std::string::npos) << door.caller_received();
    EXPECT_NE(door.caller_received().find("Zed: "), std::string::npos) << door.caller_received();
    EXPECT_EQ(read_file(wall()), "Zed\tFirst!\r\n" + std::string(board.author) + "\tHello from " +
                                     board.name + "\r\n");
    EXPECT_FALSE(fs::exists(door_directory() / "DEBUG.MUL"));
}

INSTANTIATE_TEST_SUITE_P(Boards, OnelinersBoardTest, ::testing::ValuesIn(BOARD_RUNS), CaseName{});

class OnelinersTest : public ::testing::Test {
protected:
    void SetUp() override { write_file(node() / "CHAIN.TXT", crlf_lines(sample_chain_lines())); }

    const fs::path& node() const { return scratch.path(); }

    std::unique_ptr<DoorProcess> start_door(const std::string& snapshot_name,
                                            std::vector<std::string> arguments = {
                                                "CHAIN.TXT"}) const
    {
        DoorRunOptions run;
        run.binary = oneliners_binary();
        run.node_directory = node();
        run.arguments = std::move(arguments);
        run.console = false;
        run.snapshot_name = snapshot_name;
        return std::make_unique<DoorProcess>(run);
    }

    ScratchDir scratch;
};

// The wall shows its last ten lines, and what the file holds besides plain
// text (a sysop's editor, a hostile file) never reaches the caller's
// terminal. A caller who says no leaves the wall as it was.
TEST_F(OnelinersTest, TheLastTenLinesAreShownAsPlainText)
{
    std::string lines;
    for (int n = 1; n <= 12; ++n)
        lines += "Caller " + std::to_string(n) + "\tline " + std::to_string(n) + "\r\n";
    lines += "Sysop\tclear \x1b[2J\x03"
             "6blink\r\n";
    write_file(node() / "oneliners.txt", lines);
    const auto door = start_door("snapshot.txt");
    ASSERT_TRUE(door->wait_for_caller(QUESTION)) << door->caller_received();
    door->send_caller("n");
    EXPECT_EQ(door->wait_exit(), 0) << door->output();
    const std::string& shown = door->caller_received();
    for (const char* left_out : {"Caller 1: ", "Caller 3: "})
        EXPECT_EQ(shown.find(left_out), std::string::npos) << left_out;
    for (int n = 4; n <= 12; ++n)
        EXPECT_NE(shown.find("Caller " + std::to_string(n) + ": "), std::string::npos) << n;
    EXPECT_NE(shown.find("clear [2J6blink"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\x1b[2J\x03"), std::string::npos);
    EXPECT_EQ(read_file(node() / "oneliners.txt"), lines);
}

// A wall directory named on the command line: the file is kept there, and
// created there by the first caller.
TEST_F(OnelinersTest, TheWallIsKeptInTheDirectoryTheCommandLineNames)
{
    const fs::path shared = node() / "shared wall";
    fs::create_directory(shared);
    const auto door = start_door("snapshot.txt", {"CHAIN.TXT", shared.string()});
    ASSERT_TRUE(door->wait_for_caller("Be the first!")) << door->caller_received();
    add_line_and_leave(*door, "the first");
    EXPECT_EQ(read_file(shared / "oneliners.txt"), "NIGHTHAWK\tthe first\r\n");
    EXPECT_FALSE(fs::exists(node() / "oneliners.txt"));
}

// On a full disk a caller's line is added whole or not at all: the wall
// keeps whole lines, and the next caller's line is not glued to a torn one
// (it was: "NIGHTHAWK: NIGHTHAWKsecond caller").
TEST_F(OnelinersTest, ALineThatDoesNotFitOnAFullDiskIsNotAddedAtAll)
{
    const std::string wall = "Zed\tFirst!\r\nAmber\tA wall of a few lines, long enough.\r\n";
    write_file(node() / "oneliners.txt", wall);
    std::unique_ptr<DoorProcess> door;
    {
        // Room for the log's line, not for the caller's behind the wall.
        const FullDisk full(wall.size() + 30);
        door = start_door("snapshot.txt");
    }
    ASSERT_TRUE(door->wait_for_caller(QUESTION)) << door->caller_received();
    door->send_caller("y");
    ASSERT_TRUE(door->wait_for_caller(LINE_PROMPT)) << door->caller_received();
    door->send_caller("a line far longer than the room that is left\r");
    door->wait_exit();
    EXPECT_EQ(read_file(node() / "oneliners.txt"), wall);
    EXPECT_NE(read_file(node() / "DEBUG.MUL").find("Error > 61 File >"), std::string::npos);

    const auto next = start_door("snapshot.txt");
    add_line_and_leave(*next, "second caller");
    EXPECT_EQ(read_file(node() / "oneliners.txt"), wall + "NIGHTHAWK\tsecond caller\r\n");
}

// A node holds the wall's lock while the door waits for it: SIGTERM, or the
// board's SIGHUP, ends the door at once, as in every wait, and nothing is
// logged (it was "Error > 70" after the two seconds of the wait).
TEST_F(OnelinersTest, ASignalDuringTheLockWaitEndsTheDoorAtOnceWithNothingLogged)
{
    write_file(node() / "oneliners.txt", "Zed\tFirst!\r\n");
    const int other_node = open((node() / "oneliners.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other_node, LOCK_EX), 0);
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const auto door = start_door("snapshot.txt");
        door->wait_for_caller("\x01never", 0.5); // into the lock wait
        ASSERT_GT(door->pid(), 0);
        const auto signalled = std::chrono::steady_clock::now();
        kill(door->pid(), signal);
        EXPECT_EQ(door->wait_exit(5), 0) << door->output();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - signalled;
        std::printf("%s in the %s: ended %.3f s after it\n", strsignal(signal), "lock wait",
                    took.count());
        EXPECT_LT(took.count(), 0.5);
        EXPECT_FALSE(fs::exists(node() / "DEBUG.MUL")) << read_file(node() / "DEBUG.MUL");
        EXPECT_EQ(door->caller_received().find(QUESTION), std::string::npos);
    }
    close(other_node);
}

// Twenty nodes of one board write on the wall at once: every line lands
// whole, none lost, none mixed into another, and every wall a caller is
// shown after writing holds whole lines only.
TEST_F(OnelinersTest, TwentyCallersAddingAtOnceLoseNoLineAndTearNone)
{
    constexpr int CALLERS = 20;
    std::vector<std::unique_ptr<DoorProcess>> doors;
    for (int n = 0; n < CALLERS; ++n)
        doors.push_back(start_door("snapshot" + std::to_string(n) + ".txt"));
    for (const auto& door : doors) {
        ASSERT_TRUE(door->wait_for_caller(QUESTION)) << door->caller_received() << door->output();
        door->send_caller("y");
    }
    for (const auto& door : doors)
        ASSERT_TRUE(door->wait_for_caller(LINE_PROMPT)) << door->caller_received();
    auto text_of = [](int n) {
        return "caller " + std::string(n < 10 ? "0" : "") + std::to_string(n) +
               " of twenty, a whole line";
    };
    std::vector<std::size_t> asked_at;
    for (int n = 0; n < CALLERS; ++n) {
        asked_at.push_back(doors[static_cast<std::size_t>(n)]->caller_received().size());
        doors[static_cast<std::size_t>(n)]->send_caller(text_of(n) + "\r");
    }
    for (const auto& door : doors) {
        ASSERT_TRUE(door->wait_for_caller(ON_THE_WALL)) << door->caller_received();
        door->send_caller("x");
    }
    for (const auto& door : doors)
        EXPECT_EQ(door->wait_exit(), 0) << door->output();

    std::set<std::string> expected;
    for (int n = 0; n < CALLERS; ++n)
        expected.insert("NIGHTHAWK\t" + text_of(n));
    const std::string wall = read_file(node() / "oneliners.txt");
    std::set<std::string> found;
    std::size_t count = 0;
    for (std::size_t start = 0; start < wall.size(); ++count) {
        const std::size_t end = wall.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "a last line without its end: " << wall;
        found.insert(wall.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(count, static_cast<std::size_t>(CALLERS)) << wall;
    EXPECT_EQ(found, expected) << wall;

    // Every wall a caller was shown after writing holds whole lines only,
    // each ending where its colour ends (his own may have scrolled off).
    const std::regex shown_line("caller (\\d\\d)[^\\x1b]*");
    for (std::size_t n = 0; n < doors.size(); ++n) {
        const std::string after = doors[n]->caller_received().substr(asked_at[n]);
        const std::string wall_shown = after.substr(after.find(TITLE));
        std::set<std::string> lines_shown;
        for (std::sregex_iterator line(wall_shown.begin(), wall_shown.end(), shown_line), none;
             line != none; ++line) {
            EXPECT_EQ(line->str(), text_of(std::stoi((*line)[1]))) << "caller " << n;
            lines_shown.insert(line->str());
        }
        EXPECT_GE(lines_shown.size(), 1u) << wall_shown;
        EXPECT_LE(lines_shown.size(), 10u) << wall_shown;
    }
}

} // namespace
