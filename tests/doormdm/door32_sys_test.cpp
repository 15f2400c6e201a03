/*
 * Checks how read_door32_sys fills the door state from a DOOR32.SYS and how it settles on the
 * caller's line. The tests change single lines of a sample file, write it and read it back; the
 * result to look at is mostly door.line_value, a text such as "telnet:7", "fd:7" or "stdio", or
 * empty for a local run. The later tests use real sockets, pipes and terminals, because the choice
 * depends on what a handle is in this process and on whether the door held it at start. That list
 * of held descriptors is set before each read that relies on it.
 */
#include "kestrel/doormdm/door32_sys.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/veldcom/door_lifecycle.h"
#include "kestrel/veldcom/error_log.h"
#include "run/stream_sockets.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/pty_pair.h"
#include "support/raised_error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kestrel;

namespace {

// Line numbers count from 1, as in the file: {{2, "12"}} changes only the handle. A number outside
// the sample throws through at() and does not write beyond the list.
std::vector<std::string> with_lines(const std::vector<std::pair<int, std::string>>& replaced)
{
    std::vector<std::string> lines = sample_door32_sys_lines();
    for (const auto& [line_number, text] : replaced)
        lines.at(line_number - 1) = text;
    return lines;
}

void write_door32_sys(const std::vector<std::string>& lines)
{
    write_file("DOOR32.SYS", crlf_lines(lines));
}

// A board daemon's own socket: listening on loopback, connected to nobody.
int listening_socket()
{
    const int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one and tests running side by side do not
    // collide.
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The result is a stream socket without a peer, which tells a test for "connected" from a test
    // for "socket". On failure the caller gets -1 and must check for it.
    if (bind(listening, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) != 0 ||
        listen(listening, 1) != 0) {
        close(listening);
        return -1;
    }
    return listening;
}

class Door32SysTest : public DoorTest {
protected:
    // Takes KESTREL_LINE out of the environment, since a value from the shell that runs the tests
    // would win over the comm type and handle in the file.
    ScopedEnv no_line{"KESTREL_LINE", std::nullopt};
};

TEST_F(Door32SysTest, FillsTheCallersFieldsAndLeavesTheOthers)
{
    door.bbs_name = "The Rusty Anchor";
    door.com_port = 3;
    door.port_speed = 38400;
    door.age = 34;
    write_door32_sys(sample_door32_sys_lines());

    read_door32_sys();

    EXPECT_EQ(door.caller_baud, 19200);
    EXPECT_EQ(door.real_name.str(), padded("Alice Marsh", 40));
    EXPECT_EQ(door.user_name.str(), padded("Marshbird", 30));
    EXPECT_EQ(door.security_level, 50);
    EXPECT_EQ(door.seconds_left, 2700);
    EXPECT_EQ(door.caller_ansi, FLAG_ON);
    EXPECT_EQ(door.node_number, 4);
    EXPECT_EQ(door.line_value, "telnet:7");
    // Neither the board's software nor the record number is a name.
    EXPECT_EQ(door.bbs_name.str(), padded("The Rusty Anchor", 40));
    EXPECT_EQ(door.com_port, 3);
    EXPECT_EQ(door.port_speed, 38400);
    EXPECT_EQ(door.age, 34);
    EXPECT_EQ(files_open_count(), 0);
}

// Each case names a line, its text, the field and the expected value. Minutes become seconds
// before rounding: 0.5 gives 30, and 0.125 gives 7.5 and then 8. An emulation above 0 switches
// ANSI on; 0, a negative number and an empty line leave it off.
TEST_F(Door32SysTest, LineByLineConversions)
{
    const std::vector<LineCase> cases = {
        {3, "115200", field::caller_baud, 115200},
        {3, "0", field::caller_baud, 0},
        {9, "45", field::seconds_left, 2700},
        {9, "0.5", field::seconds_left, 30},
        {9, "0.125", field::seconds_left, 8}, // 7.5 to the even neighbour
        {9, "0", field::seconds_left, 0},
        {10, "0", field::caller_ansi, 0},
        {10, "1", field::caller_ansi, -1},
        {10, "2", field::caller_ansi, -1}, // AVATAR speaks ANSI too
        {10, "4", field::caller_ansi, -1},
        {10, "-1", field::caller_ansi, 0},
        {10, "", field::caller_ansi, 0},
    };
    // Writes and reads the whole file again for each case, so just the line under test departs
    // from the sample.
    expect_line_conversions(cases, [](int line, const std::string& text) {
        write_door32_sys(with_lines({{line, text}}));
        read_door32_sys();
    });
}

// Comm type 2 makes the handle a telnet line, 1 a plain descriptor and 0 a local run. A handle of
// -1 means standard input and output for types 1 and 2, but 0 is an ordinary descriptor.
// KESTREL_LINE, where set, is taken as it stands, even for type 0.
TEST_F(Door32SysTest, CommTypeAndHandleNameTheLineUnlessTheSysopDoes)
{
    struct Case {
        std::string comm_type;
        std::string handle;
        std::optional<std::string> kestrel_line;
        std::string line_value;
    };
    const std::vector<Case> cases = {
        {"2", "7", std::nullopt, "telnet:7"},
        {"2", "0", std::nullopt, "telnet:0"},
        {"1", "7", std::nullopt, "fd:7"},
        {"1", "0", std::nullopt, "fd:0"},
        {"2", "-1", std::nullopt, "stdio"},
        {"1", "-1", std::nullopt, "stdio"},
        {"0", "7", std::nullopt, ""},
        {"0", "-1", std::nullopt, ""},
        {"2", "7", "stdio", "stdio"},
        {"0", "0", "stdio", "stdio"}, // WWIV 5 writes 0 for its telnet callers
        {"0", "-1", "/dev/ttyUSB0", "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        reset_door_state();
        // Lives for one round, so a case without a value does not inherit the one before it.
        const ScopedEnv line("KESTREL_LINE", c.kestrel_line);
        write_door32_sys(with_lines({{1, c.comm_type}, {2, c.handle}}));
        read_door32_sys();
        EXPECT_EQ(door.line_value, c.line_value)
            << c.comm_type << "/" << c.handle << " KESTREL_LINE=" << c.kestrel_line.value_or("-");
    }
    // Synchronet's socket is the board's own relay, telnet already taken out
    // of it: a plain socket. Another board's name (ENiGMA writes the board's
    // own) leaves comm type 2 telnet.
    const std::string synchronet = "Synchronet BBS for Linux  Version 3.22a";
    // The software name alters only comm type 2 with a real handle: "12" turns from telnet:12 into
    // fd:12, while -1 stays stdio and type 0 stays local. Two differently written versions are
    // there because the name decides, not the text behind it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> by_software = {
        {{"2", "12", synchronet}, "fd:12"},
        {{"2", "-1", synchronet}, "stdio"},
        {{"0", "-1", synchronet}, ""},
        {{"1", "5", synchronet}, "fd:5"},
        {{"2", "12", "Synchronet  3.20a"}, "fd:12"},
        {{"2", "12", "Mystic BBS 1.12"}, "telnet:12"},
        {{"2", "12", "KESTREL Test Board"}, "telnet:12"},
    };
    for (const auto& [lines, line_value] : by_software) {
        reset_door_state();
        write_door32_sys(with_lines({{1, lines[0]}, {2, lines[1]}, {4, lines[2]}}));
        read_door32_sys();
        EXPECT_EQ(door.line_value, line_value) << lines[0] << "/" << lines[1] << " " << lines[2];
    }
    // The line on the command line before KESTREL_LINE and the file.
    reset_door_state();
    const ScopedEnv line("KESTREL_LINE", "stdio");
    // All three sources name a different line here, so the result shows which of them won.
    set_command_line({"DOOR32.SYS", "--line=tcp:[::1]:2000"});
    write_door32_sys(with_lines({{1, "2"}, {2, "7"}}));
    read_door32_sys();
    EXPECT_EQ(door.line_value, "tcp:[::1]:2000");
}

// WWIV 5 writes comm type 0 for its telnet callers, the socket on line 2:
// a handle that is a connected socket in the door is the caller's; any other
// handle of comm type 0 stays a local run.
TEST_F(Door32SysTest, ALocalCommTypeOnAConnectedSocketIsThatSocket)
{
    const StreamSockets tcp(StreamSockets::Kind::loopback_tcp);
    const StreamSockets unix_pair(StreamSockets::Kind::unix_pair);
    const int listening = listening_socket();
    ASSERT_GE(listening, 0);
    // A socket as well, but of the datagram kind and without a peer, so being a socket is not
    // enough.
    const int datagram = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    // Duplicating and closing gives a number that was a real descriptor a moment ago and names
    // nothing now.
    const int closed = dup(pipe_ends[0]);
    close(closed);

    const std::pair<int, bool> handles[] = {
        {tcp.door_end(), true},
        {unix_pair.door_end(), true},
        {listening, false},
        {datagram, false},
        {pipe_ends[1], false},
        {closed, false},
        {-1, false},
    };
    for (const auto& [handle, socket_line] : handles) {
        reset_door_state();
        // Every handle but -1 is declared as held at start, so the outcome rests on what the
        // descriptor is and not on where it came from.
        process_set_descriptors_held_at_start(
            {tcp.door_end(), unix_pair.door_end(), listening, datagram, pipe_ends[1], closed});
        write_door32_sys(with_lines({{1, "0"}, {2, std::to_string(handle)}}));
        read_door32_sys();
        // A connected socket is read as telnet although the comm type says local; the rest leave
        // the line empty.
        EXPECT_EQ(door.line_value, socket_line ? "telnet:" + std::to_string(handle) : "")
            << "handle " << handle;
    }
    for (const int fd : {listening, datagram, pipe_ends[0], pipe_ends[1]})
        close(fd);
}

// What each handle comes to when the door opens its line: only a descriptor
// the door held at start that is a connected socket (for comm type 1 also a
// terminal) is the caller's; for comm types 1 and 2 anything else is a
// logged failure of the line, for comm type 0 a local run. A comm type that
// names no line is a logged failure too.
TEST_F(Door32SysTest, OnlyAHandedOverSocketIsTheCallersLine)
{
    const StreamSockets tcp(StreamSockets::Kind::loopback_tcp);
    const int listening = listening_socket();
    ASSERT_GE(listening, 0);
    write_file("REGULAR.DAT", "data");
    const int regular = open("REGULAR.DAT", O_RDWR | O_CLOEXEC);
    const int closed = dup(regular);
    close(closed);
    const std::string socket_fd = std::to_string(tcp.door_end());
    // The closed descriptor is left out on purpose, as are the wake-up pipe and the terminal made
    // later: these must be refused as never handed over, whatever they are.
    const std::vector<int> held = {0, 1, 2, tcp.door_end(), listening, regular};
    // The table expects descriptors 0 to 2 to be refused as no sockets. Under a runner that hands
    // sockets to its tests those cases would turn out differently, so the test stops here with the
    // reason.
    for (const int fd : {0, 1, 2})
        ASSERT_FALSE(serial_is_connected_socket(fd)) << "the test needs 0-2 not to be sockets";

    // callers_socket means that a byte sent must arrive at the caller's end, local that the line
    // stays empty, and refused that the door ends with an entry in the log.
    enum class Outcome { callers_socket, local, refused };
    struct Case {
        const char* name;
        std::string comm_type;
        std::string handle; // "own wake-up", "own terminal": the door's own
        Outcome outcome;
        // W and T are filled in with the numbers of the wake-up descriptor and the terminal, which
        // are known only when the case runs.
        std::string logged; // the DEBUG.MUL line's start, when refused
    };
    // The same descriptor turns up under several comm types because the type changes the verdict:
    // a listening socket is refused for type 2 but means a local run for type 0. Handles must be
    // whole numbers, though blanks around them do no harm; "4.9" is not rounded. Control bytes
    // from the file appear in the log in visible form, ESC as ^[ and BEL as ^G, so that they do
    // not act on the terminal of whoever reads it.
    const Case cases[] = {
        {"telnet socket", "2", socket_fd, Outcome::callers_socket, ""},
        {"serial socket", "1", socket_fd, Outcome::callers_socket, ""},
        {"local on a socket", "0", socket_fd, Outcome::callers_socket, ""},
        {"padded handle", "2", " " + socket_fd + " ", Outcome::callers_socket, ""},
        {"own wake-up pipe", "2", "own wake-up", Outcome::refused,
         "Line telnet:W is no descriptor the door was handed"},
        {"own terminal", "1", "own terminal", Outcome::refused,
         "Line fd:T is no descriptor the door was handed"},
        {"local on own terminal", "0", "own terminal", Outcome::local, ""},
        {"standard input", "2", "0", Outcome::refused, "Line telnet:0 is no connected socket"},
        {"standard output", "2", "1", Outcome::refused, "Line telnet:1 is no connected socket"},
        {"standard error", "2", "2", Outcome::refused, "Line telnet:2 is no connected socket"},
        {"local on standard input", "0", "0", Outcome::local, ""},
        {"regular file", "1", std::to_string(regular), Outcome::refused,
         "Line fd:" + std::to_string(regular) + " is neither a connected socket nor a terminal"},
        {"listening socket", "2", std::to_string(listening), Outcome::refused,
         "Line telnet:" + std::to_string(listening) + " is no connected socket"},
        {"local on a listening socket", "0", std::to_string(listening), Outcome::local, ""},
        {"closed", "2", std::to_string(closed), Outcome::refused,
         "Line telnet:" + std::to_string(closed) + " is no descriptor the door was handed"},
        {"blank", "2", "", Outcome::refused, "Line telnet: is no descriptor number"},
        {"local and blank", "0", "", Outcome::local, ""},
        {"not a whole number", "1", "4.9", Outcome::refused, "Line fd:4.9 is no descriptor number"},
        {"a handle of escape sequences", "2", "\x1b[2J\x1b[H", Outcome::refused,
         "Line telnet:^[[2J^[[H is no descriptor number"},
        {"a negative other than -1", "2", "-2", Outcome::refused,
         "Line telnet:-2 is no descriptor number"},
        // The message, two blanks, then the title, as every message has it.
        {"comm type 3", "3", socket_fd, Outcome::refused,
         "DOOR32.SYS comm type 3 names no line  KESTREL"},
        {"comm type blank", "", socket_fd, Outcome::refused,
         "DOOR32.SYS comm type  names no line  KESTREL"},
        {"comm type of escape sequences", "\x1b]0;owned\x07", socket_fd, Outcome::refused,
         "DOOR32.SYS comm type ^[]0;owned^G names no line  KESTREL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_door_state();
        door.door_title = "KESTREL";
        // No substitute driver may stand in here, since the byte sent below has to cross a real
        // socket.
        serial_install_driver(nullptr);
        process_set_descriptors_held_at_start(held);
        // Creates the door's own wake-up descriptor. It comes after the held list is set and is
        // not in it, as a descriptor opened by a running door would not be.
        signals_install();
        const PtyPair own_terminal;
        // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
        const int own_terminal_fd =
            open(own_terminal.slave_name().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        const std::string wake = std::to_string(signals_wake_fd());
        const std::string terminal = std::to_string(own_terminal_fd);
        const std::string handle = c.handle == "own wake-up"    ? wake
                                   : c.handle == "own terminal" ? terminal
                                                                : c.handle;
        std::string logged = c.logged;
        // The search includes the colon, so at + 1 is the W itself: with a wake-up descriptor 9,
        // "Line telnet:W is" becomes "Line telnet:9 is".
        if (const std::size_t at = logged.find(":W "); at != std::string::npos)
            logged.replace(at + 1, 1, wake);
        if (const std::size_t at = logged.find(":T "); at != std::string::npos)
            logged.replace(at + 1, 1, terminal);
        // Cleared for each case, because the checks below also ask that no log exists when nothing
        // was refused.
        std::filesystem::remove(ERROR_LOG_NAME);
        write_door32_sys(with_lines({{1, c.comm_type}, {2, handle}}));

        // Both calls sit in the try block, so the case holds whichever of them ends the door. It
        // is the exception that shows a refusal; returning normally counts as accepted.
        bool ended = false;
        try {
            read_door32_sys();
            // A local run is settled by the empty line_value, so door_init is not called for it.
            if (c.outcome == Outcome::local) {
                EXPECT_EQ(door.line_value, "");
            } else {
                door.port_number = 2;
                door.baud_rate = door.caller_baud;
                door_init();
            }
        } catch (const DoorEnd&) {
            ended = true;
        }
        EXPECT_EQ(ended, c.outcome == Outcome::refused);
        if (c.outcome == Outcome::refused) {
            // Compares only the start of the entry, so what the log adds behind the message plays
            // no part.
            EXPECT_EQ(read_file(ERROR_LOG_NAME).rfind(logged, 0), 0u) << read_file(ERROR_LOG_NAME);
        } else {
            EXPECT_FALSE(std::filesystem::exists(ERROR_LOG_NAME));
        }
        if (c.outcome == Outcome::callers_socket) {
            // Writing without an error is not proof enough: the byte is read back at the caller's
            // end, which shows that the line opened is this very socket.
            EXPECT_NE(serial_write_byte('k'), 0);
            // Several cases use the same socket, so closing the line must leave the handed-over
            // descriptor usable for the next one.
            serial_close();
            char got = 0;
            EXPECT_EQ(read(tcp.caller_end(), &got, 1), 1);
            EXPECT_EQ(got, 'k');
        }
        // Ends whatever line a case has left open. After a caller's socket this is the second
        // call, so closing a line that is already closed has to be harmless.
        serial_close();
        close(own_terminal_fd);
    }
    close(listening);
    close(regular);
}

TEST_F(Door32SysTest, ShortFileFailsAfterFillingTheLinesItHas)
{
    std::vector<std::string> lines = sample_door32_sys_lines();
    lines.resize(10);
    write_door32_sys(lines);
    EXPECT_EQ(raised_error_number(read_door32_sys), ERR_INPUT_PAST_END);
    EXPECT_EQ(door.seconds_left, 2700);
    EXPECT_EQ(door.node_number, 0);
    EXPECT_EQ(door.line_value, "");
}

TEST_F(Door32SysTest, MissingFileIsReportedByItsName)
{
    // The lambda lets the shared check run the reader itself, as it has to see the report that the
    // call brings about.
    expect_missing_file_report("DOOR32.SYS not found Error!", [] { read_door32_sys(); });
}

} // namespace
