// The built door as today's boards run it: WWIV 5 with the caller on
// standard input/output through a pseudo-terminal and its drop files in the
// node's temp directory, a caller handed over as a socket (raw or telnet),
// and a caller on a UTF-8 terminal.
#include "support/caller_terminal.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/loopback_listener.h"
#include "support/stats_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace kestrel;

namespace {

namespace fs = std::filesystem;

// 0xFF, the byte telnet must double, in the caller's handle.
const std::string HANDLE = "NIGHT\xFFHAWK";

std::vector<std::string> chain_lines(const std::string& data_directory, const std::string& rate)
{
    return {"1",
            HANDLE,
            "Mara Quill",
            "",
            "34",
            "F",
            "1250",
            "12/23/26",
            "80",
            "25",
            "255",
            "1",
            "1",
            "1",
            "0",
            "    3540.00",
            "/opt/wwiv/gfiles",
            data_directory,
            "20261224.log",
            rate,
            "1",
            "Kestrel's Nest BBS",
            "Mara Quill",
            "36000",
            "120",
            "4096",
            "17",
            "20480",
            "63",
            "8N1",
            rate,
            "0",
            "0",
            "0",
            "0"};
}

// As WWIV 5 on Linux writes it: LF line ends, one line (the board's name)
// ending in CR LF.
std::string wwiv5_chain_txt(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i == 21 ? "\r\n" : "\n");
    return text;
}

// The name blank-padded, as WWIV pads it.
std::string network_record(const std::string& name, unsigned node)
{
    std::string record(100, '\0');
    record.replace(1, 15, name + std::string(15 - name.size(), ' '));
    record[86] = static_cast<char>(node & 0xFF);
    record[87] = static_cast<char>(node >> 8);
    return record;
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

void expect_caller_sees_the_snapshot(const std::string& caller_bytes, const Snapshot& snapshot,
                                     CallerCharset charset = CallerCharset::cp437)
{
    CallerTerminal terminal(charset);
    terminal.feed(caller_bytes);
    EXPECT_EQ(diff_cells(terminal, snapshot_cells(snapshot), 1, 24), std::vector<CellDifference>{});
}

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b);
}

// A WWIV 5 board: the door runs in its own directory (quotes.txt, and
// where STATDAT.NET and DEBUG.MUL go); the node's drop files are in the
// node's temp directory, the networks in the board's data directory.
class BoardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(door_directory());
        fs::create_directories(temp_directory());
        fs::create_directories(data_directory());
        write_file(door_directory() / "quotes.txt", "Hang up gently.\r\n");
        write_file(data_directory() / "networks.dat",
                   network_record("WWIVnet", 1234) + network_record("fsxNet", 77));
        write_chain("38400");
    }

    fs::path door_directory() const { return scratch.path() / "doors" / "kestrel"; }
    fs::path temp_directory() const { return scratch.path() / "wwiv" / "e" / "2" / "temp"; }
    fs::path data_directory() const { return scratch.path() / "wwiv" / "data"; }
    fs::path chain_path() const { return temp_directory() / "chain.txt"; }

    void write_chain(const std::string& rate)
    {
        write_file(chain_path(), wwiv5_chain_txt(chain_lines(data_directory().string(), rate)));
    }

    // The run as a WWIV 5 chain: the drop file by its path, WWIV_INSTANCE
    // set, the caller on the line kind given.
    DoorRunOptions options(CallerLine caller_line,
                           std::vector<std::pair<std::string, std::string>> environment = {})
    {
        DoorRunOptions run;
        run.binary = KESTREL_BINARY;
        run.node_directory = door_directory();
        run.arguments = {chain_path().string()};
        run.line_variable = "KESTREL_LINE";
        run.caller_line = caller_line;
        run.console = false;
        run.console_variable = caller_line != CallerLine::stdio;
        run.environment = std::move(environment);
        run.environment.emplace_back("WWIV_INSTANCE", "2");
        return run;
    }

    // What a caller on a socket handed over (fd:N) receives up to the prompt.
    std::string page_on_a_raw_socket()
    {
        DoorProcess door(options(CallerLine::socket));
        door.wait_for_caller(PAGE_PROMPT_END);
        door.send_caller("x");
        EXPECT_EQ(door.wait_exit(), 0);
        return door.caller_received().substr(0, door.caller_received().find(PAGE_PROMPT_END) +
                                                    std::string(PAGE_PROMPT_END).size());
    }

    ScratchDir scratch;
};

// What a WWIV 5 node shows: its node, its board's networks (a data
// directory without a trailing slash), the handle with its 0xFF.
void expect_wwiv5_page(const Snapshot& snapshot)
{
    EXPECT_NE(snapshot.row_text(4).find("Your on Node #2 "), std::string::npos)
        << snapshot.row_text(4);
    EXPECT_NE(snapshot.row_text(6).find("NIGHT\u00A0HAWK #1"), std::string::npos);
    EXPECT_EQ(snapshot.text_at(8, 45, 22), "WWIVnet         @1234 ");
    EXPECT_EQ(snapshot.text_at(9, 45, 20), "fsxNet          @77 ");
    const std::string title = "KESTREL 3.00 Node (002)";
    const std::string status_line = snapshot.row_text(25);
    EXPECT_EQ(status_line.substr(status_line.size() - title.size()), title);
}

void expect_files_of_a_wwiv5_run(const fs::path& door_directory, const fs::path& chain_path,
                                 const std::string& chain_text)
{
    EXPECT_EQ(read_file(chain_path), chain_text);
    EXPECT_TRUE(fs::is_regular_file(door_directory / "STATDAT.NET"));
    EXPECT_FALSE(fs::exists(door_directory / "CHAIN.TXT"));
    EXPECT_FALSE(fs::exists(door_directory / "DEBUG.MUL"));
    EXPECT_FALSE(fs::exists(chain_path.parent_path() / "CHAIN.TXT"));
}

TEST_F(BoardsTest, Wwiv5StdioCallerSeesThePageAndGetsTheTerminalBackAsFound)
{
    const std::string chain_text = read_file(chain_path());
    DoorProcess door(options(CallerLine::stdio));
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.caller_received();
    const PtyPair& line = *door.caller_terminal();

    // Set up like a serial line, made non-blocking.
    const termios raw = line.slave_settings();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetospeed(&raw), B38400);
    EXPECT_NE(door.caller_line_status_flags() & O_NONBLOCK, 0);

    door.send_caller("x");
    EXPECT_EQ(door.wait_exit(), 0);
    // The board's terminal goes back exactly as found.
    EXPECT_TRUE(same_settings(line.slave_settings(), line.initial_settings()));
    EXPECT_EQ(door.caller_line_status_flags() & O_NONBLOCK, 0);

    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    expect_wwiv5_page(snapshot);
    expect_caller_sees_the_snapshot(door.caller_received(), snapshot);
    // A remote caller on standard input/output: no console mirror there.
    EXPECT_EQ(door.caller_received().find("\x1b[?25"), std::string::npos);
    EXPECT_EQ(door.caller_received().find("\u250C"), std::string::npos);
    expect_files_of_a_wwiv5_run(door_directory(), chain_path(), chain_text);
}

// The board's pseudo-terminal hangs up (its master closed): SIGHUP and EIO,
// a lost carrier. The terminal itself is gone with it; the open file's
// flags still go back.
TEST_F(BoardsTest, HangingUpAStdioCallerEndsTheDoor)
{
    DoorProcess door(options(CallerLine::stdio));
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.caller_received();
    door.hang_up_caller();
    const auto hung_up = std::chrono::steady_clock::now();
    EXPECT_EQ(door.wait_exit(2), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - hung_up, std::chrono::seconds(1));
    EXPECT_EQ(door.caller_line_status_flags() & O_NONBLOCK, 0);
    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    bool carrier_dropped = false;
    for (int row = 1; row <= 24; ++row)
        carrier_dropped |=
            snapshot.row_text(row).find("(**CARRIER DROPPED**)") != std::string::npos;
    EXPECT_TRUE(carrier_dropped);
}

// A failure before the door's own error handling stops plainly: the message
// is the sysop's, never written to the caller on standard error.
TEST_F(BoardsTest, APlainStopWritesNothingToAStdioCaller)
{
    DoorRunOptions run = options(CallerLine::stdio);
    run.arguments = {"CHAIN.TXT"}; // the classic run: CHAIN.002 is needed, and missing
    DoorProcess door(run);
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_EQ(door.caller_received(), "");
    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    EXPECT_NE(snapshot.row_text(1).find("File not found"), std::string::npos)
        << snapshot.row_text(1);
}

// Connection rate 0: no line is opened, so standard input/output are the
// sysop's console from door_init on, and the sysop's key ends the page.
TEST_F(BoardsTest, ALocalRunOnStdioHasItsConsoleThere)
{
    write_chain("0");
    DoorProcess door(options(CallerLine::stdio));
    ASSERT_TRUE(door.wait_for_caller("SLAP THAT KEY")) << door.caller_received();
    // The mirror: box lines as UTF-8 glyphs, the status line with the node.
    EXPECT_NE(door.caller_received().find("\u250C\u2500\u2500"), std::string::npos);
    EXPECT_NE(door.caller_received().find("Node (002)"), std::string::npos);
    door.send_caller("q");
    EXPECT_EQ(door.wait_exit(), 0);
    const PtyPair& terminal = *door.caller_terminal();
    EXPECT_TRUE(same_settings(terminal.slave_settings(), terminal.initial_settings()));
    EXPECT_EQ(door.caller_line_status_flags() & O_NONBLOCK, 0);
}

// Telnet as a test-side client sees it: commands and doubled 0xFF taken out
// of the data, the door's answers collected.
struct TelnetStream {
    std::string data;
    std::string commands;
};

TelnetStream split_telnet(const std::string& bytes)
{
    TelnetStream stream;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte != 0xFF) {
            stream.data.push_back(bytes[i]);
        } else if (i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == 0xFF) {
            stream.data.push_back(bytes[i]);
            ++i;
        } else {
            stream.commands += bytes.substr(i, 3); // WILL, WONT, DO, DONT and an option
            i += 2;
        }
    }
    return stream;
}

std::string bytes(std::initializer_list<unsigned> values)
{
    std::string text;
    for (unsigned value : values)
        text.push_back(static_cast<char>(value));
    return text;
}

TEST_F(BoardsTest, ASocketCallerGetsThePageAndTheSocketBackAsFound)
{
    DoorProcess door(options(CallerLine::socket));
    const int found_flags = door.initial_caller_line_status_flags();
    // Handed over blocking, so the door's change and its undoing both show.
    EXPECT_EQ(found_flags & O_NONBLOCK, 0);
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.caller_received();
    EXPECT_NE(door.caller_received().find(HANDLE), std::string::npos);
    EXPECT_NE(door.caller_line_status_flags() & O_NONBLOCK, 0);
    door.send_caller("x");
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.caller_line_status_flags(), found_flags);
    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    expect_wwiv5_page(snapshot);
    expect_caller_sees_the_snapshot(door.caller_received(), snapshot);
}

// A board that fills in only arguments names the line there, before
// KESTREL_LINE and wherever it stands.
TEST_F(BoardsTest, TheLineOnTheCommandLineComesBeforeKestrelLine)
{
    DoorRunOptions run = options(CallerLine::socket, {{"KESTREL_LINE", "/dev/null/none"}});
    run.line_variable.clear();
    run.arguments = {"--line=fd:" + std::to_string(CALLER_SOCKET_FD), chain_path().string()};
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.caller_received();
    door.send_caller("x");
    EXPECT_EQ(door.wait_exit(), 0);
    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    expect_wwiv5_page(snapshot);
    expect_caller_sees_the_snapshot(door.caller_received(), snapshot);
}

// The caller hanging up, and the system ending the door: either way the
// board's socket comes back as it was handed over.
TEST_F(BoardsTest, ASocketCallerHangingUpOrSigtermEndsTheDoor)
{
    for (bool hang_up : {true, false}) {
        SCOPED_TRACE(hang_up ? "hang-up" : "SIGTERM");
        DoorProcess door(options(CallerLine::socket));
        const int found_flags = door.initial_caller_line_status_flags();
        ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.caller_received();
        if (hang_up)
            door.hang_up_caller();
        else
            kill(door.pid(), SIGTERM);
        EXPECT_EQ(door.wait_exit(2), 0);
        EXPECT_EQ(door.caller_line_status_flags(), found_flags);
    }
}

TEST_F(BoardsTest, ATelnetCallerNegotiatesAndGetsThePageIntact)
{
    const std::string raw_page = page_on_a_raw_socket();
    ASSERT_NE(raw_page.find(PAGE_PROMPT_END), std::string::npos);
    DoorProcess door(options(CallerLine::telnet_socket));
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.caller_received();
    // The door started no negotiation of its own.
    EXPECT_EQ(split_telnet(door.caller_received()).commands, "");
    EXPECT_EQ(split_telnet(door.caller_received()).data, raw_page);
    EXPECT_NE(door.caller_received().find("NIGHT\xFF\xFFHAWK"), std::string::npos);

    // A client that asks: the door confirms what it does and refuses the
    // rest; none of it is a key, so the page waits on.
    door.send_caller(bytes({255, 253, 1, 255, 253, 3,  255, 251, 0,   255, 251, 31,  255,
                            250, 31,  0, 80,  0,   25, 255, 240, 255, 253, 24,  255, 241}));
    const std::string answers =
        bytes({255, 251, 1, 255, 251, 3, 255, 253, 0, 255, 254, 31, 255, 252, 24});
    std::string commands;
    for (int tries = 0; tries < 100 && commands != answers; ++tries) {
        door.wait_for_caller("\x7f\x7f", 0.02); // nothing to match: just collect
        commands = split_telnet(door.caller_received()).commands;
    }
    EXPECT_EQ(commands, answers);
    EXPECT_EQ(door.wait_exit(0.3), -1) << "the negotiation ended the page";
}

TEST_F(BoardsTest, ATelnetCallersKeyEndsThePage)
{
    DoorProcess door(options(CallerLine::telnet_socket));
    const int found_flags = door.initial_caller_line_status_flags();
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.caller_received();
    door.send_caller(bytes({255, 251, 3, 'x', '\r', 0}));
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.caller_line_status_flags(), found_flags);
    const TelnetStream stream = split_telnet(door.caller_received());
    EXPECT_EQ(stream.commands, bytes({255, 253, 3}));
    expect_caller_sees_the_snapshot(stream.data, read_snapshot(door.snapshot_path()));
}

// ENiGMA's socket mode: the board listens on a loopback port and the door
// connects to it, named on the command line. The caller gets the same bytes
// as on a socket handed over, both ways.
TEST_F(BoardsTest, ATcpLineCarriesThePageAsAHandedOverSocketDoes)
{
    const std::string raw_page = page_on_a_raw_socket();
    ASSERT_NE(raw_page.find(PAGE_PROMPT_END), std::string::npos);
    for (const char* host : {"127.0.0.1", "[::1]"}) {
        SCOPED_TRACE(host);
        DoorRunOptions run = options(CallerLine::tcp);
        run.tcp_host = host;
        run.line_variable.clear();
        run.arguments.push_back(std::string("--line=tcp:") + host + ":{srvPort}");
        DoorProcess door(run);
        ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.caller_received();
        EXPECT_EQ(door.caller_received(), raw_page);
        door.send_caller("x");
        EXPECT_EQ(door.wait_exit(), 0);
        const Snapshot snapshot = read_snapshot(door.snapshot_path());
        expect_wwiv5_page(snapshot);
        EXPECT_FALSE(fs::exists(door_directory() / "DEBUG.MUL"));
    }
}

TEST_F(BoardsTest, ATcpCallerHangingUpIsALostCarrier)
{
    DoorRunOptions run = options(CallerLine::tcp);
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.caller_received();
    door.hang_up_caller();
    const auto hung_up = std::chrono::steady_clock::now();
    EXPECT_EQ(door.wait_exit(2), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - hung_up, std::chrono::seconds(1));
    const std::string screen = read_snapshot(door.snapshot_path()).screen_text();
    EXPECT_NE(screen.find("(**CARRIER DROPPED**)"), std::string::npos) << screen;
    EXPECT_FALSE(fs::exists(door_directory() / "DEBUG.MUL"));
}

// A port nobody listens on, and one whose board takes no more connections:
// a logged failure naming the line, within 5 s, never a hang.
TEST_F(BoardsTest, ATcpLineThatDoesNotConnectIsALoggedFailure)
{
    int closed_port = 0;
    {
        const LoopbackListener gone("127.0.0.1");
        closed_port = gone.port();
    }
    const LoopbackListener full("127.0.0.1", 0);
    std::vector<int> queued;
    for (int i = 0; i < 8; ++i)
        queued.push_back(connect_without_waiting(full.port()));
    const std::pair<int, const char*> cases[] = {{closed_port, "Connection refused"},
                                                 {full.port(), "Connection timed out"}};
    for (const auto& [port, why] : cases) {
        SCOPED_TRACE(why);
        fs::remove(door_directory() / "DEBUG.MUL");
        const std::string line = "tcp:127.0.0.1:" + std::to_string(port);
        DoorRunOptions run = options(CallerLine::named_device);
        run.line_variable.clear();
        run.arguments.push_back("--line=" + line);
        const auto started = std::chrono::steady_clock::now();
        DoorProcess door(run);
        EXPECT_EQ(door.wait_exit(10), 0) << door.output();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5800));
        const std::string logged =
            "Cannot connect to " + line + ": " + why + "  KESTREL 3.00 Node (002) Date >";
        const std::string log = read_file(door_directory() / "DEBUG.MUL");
        EXPECT_EQ(log.substr(0, logged.size()), logged) << log;
    }
    for (const int fd : queued)
        close(fd);
}

// SIGTERM or the board's SIGHUP while the connect is held unanswered ends
// the door at once, as in every wait: no "Interrupted system call" in the
// log, no wait for the connect's 5 s.
TEST_F(BoardsTest, ASignalDuringTheTcpConnectEndsTheDoorAtOnceWithNothingLogged)
{
    const LoopbackListener full("127.0.0.1", 0);
    std::vector<int> queued;
    for (int i = 0; i < 8; ++i)
        queued.push_back(connect_without_waiting(full.port()));
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove(door_directory() / "DEBUG.MUL");
        DoorRunOptions run = options(CallerLine::named_device);
        run.line_variable.clear();
        run.arguments.push_back("--line=tcp:127.0.0.1:" + std::to_string(full.port()));
        DoorProcess door(run);
        door.wait_for_caller("\x01never", 0.5); // into the connect
        ASSERT_GT(door.pid(), 0);
        const auto signalled = std::chrono::steady_clock::now();
        kill(door.pid(), signal);
        EXPECT_EQ(door.wait_exit(5), 0) << door.output();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - signalled;
        std::printf("%s in the %s: ended %.3f s after it\n", strsignal(signal), "tcp connect",
                    took.count());
        EXPECT_LT(took.count(), 0.5);
        EXPECT_FALSE(fs::exists(door_directory() / "DEBUG.MUL"))
            << read_file(door_directory() / "DEBUG.MUL");
    }
    for (const int fd : queued)
        close(fd);
}

// WWIV 5's socket chains leave the door wwivd's own terminal on standard
// input/output: with the caller on a socket that is nobody's console. The
// page is not drawn there and a key typed there ends nothing.
TEST_F(BoardsTest, WithTheCallerOnASocketTheDaemonsTerminalIsNoConsole)
{
    for (const CallerLine line : {CallerLine::socket, CallerLine::telnet_socket, CallerLine::tcp}) {
        SCOPED_TRACE(static_cast<int>(line));
        DoorRunOptions run = options(line);
        run.console_variable = false;
        run.console_on_stdio = true;
        DoorProcess door(run);
        ASSERT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << door.caller_received();
        door.send_console("q");
        EXPECT_EQ(door.wait_exit(0.3), -1) << "the daemon's terminal ended the caller's door";
        EXPECT_EQ(door.console_received().find("Node (002)"), std::string::npos)
            << door.console_received();
        EXPECT_EQ(door.console_received().find("\u250C"), std::string::npos);
    }
}

// Synchronet's socket doors get the board's own relay socket, the caller's
// telnet already taken out of it, and the board doubles 0xFF on its way out
// itself. Its DOOR32.SYS (line 4 names Synchronet) is taken as a plain
// socket, so a 0xFF arrives once each way: the caller's as the door's key,
// the door's (the key shown back) on the caller's side.
TEST_F(BoardsTest, SynchronetsRelaySocketCarriesA0xFFOnceEachWay)
{
    std::string door32 = read_file(fs::path(KESTREL_SOURCE_DIR) / "tests" / "fixtures" /
                                   "dropfiles" / "synchronet" / "door32-socket" / "door32.sys");
    door32.replace(door32.find("\n12\n"), 4, "\n" + std::to_string(CALLER_SOCKET_FD) + "\n");
    write_file(temp_directory() / "door32.sys", door32);
    DoorRunOptions run = options(CallerLine::socket);
    run.binary = WAIT_DOOR_BINARY;
    run.arguments = {(temp_directory() / "door32.sys").string(), "idle"};
    run.line_variable.clear();
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller("Waiting: ")) << door.caller_received();
    door.send_caller("\xFF");
    ASSERT_TRUE(door.wait_for_caller("Wait over: \xFF\r\n")) << door.caller_received();
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    const std::string& received = door.caller_received();
    EXPECT_EQ(std::count(received.begin(), received.end(), '\xFF'), 1) << received;
    EXPECT_FALSE(fs::exists(door_directory() / "DEBUG.MUL"));
}

// A caller on a UTF-8 terminal sees the same box lines as the sysop.
TEST_F(BoardsTest, AUtf8CallerSeesTheSysopsScreen)
{
    DoorProcess door(options(CallerLine::named_device, {{"KESTREL_CALLER_CHARSET", "utf-8"}}));
    ASSERT_TRUE(door.wait_for_caller("SLAP THAT KEY")) << door.caller_received();
    door.send_caller("x");
    EXPECT_EQ(door.wait_exit(), 0);
    const std::string& received = door.caller_received();
    EXPECT_NE(received.find("\u250C\u2500\u2500"), std::string::npos);
    EXPECT_NE(received.find("NIGHT\u00A0HAWK"), std::string::npos);
    EXPECT_EQ(received.find('\xDA'), std::string::npos); // no raw CP437 byte
    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    expect_wwiv5_page(snapshot);
    expect_caller_sees_the_snapshot(received, snapshot, CallerCharset::utf8);
}

} // namespace
