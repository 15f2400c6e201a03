#include "kestrel/doormdm/door32_sys.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "run/stream_sockets.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/pty_pair.h"
#include "support/raised_error.h"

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

class Door32SysTest : public DoorTest {
protected:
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
    expect_line_conversions(cases, [](int line, const std::string& text) {
        write_door32_sys(with_lines({{line, text}}));
        read_door32_sys();
    });
}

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
        {"3", "7", std::nullopt, ""}, // no comm type we know: no caller's line
        {"2", "7", "stdio", "stdio"},
        {"0", "0", "stdio", "stdio"}, // WWIV 5 writes 0 for its telnet callers
        {"0", "-1", "/dev/ttyUSB0", "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        reset_door_state();
        const ScopedEnv line("KESTREL_LINE", c.kestrel_line);
        write_door32_sys(with_lines({{1, c.comm_type}, {2, c.handle}}));
        read_door32_sys();
        EXPECT_EQ(door.line_value, c.line_value)
            << c.comm_type << "/" << c.handle << " KESTREL_LINE=" << c.kestrel_line.value_or("-");
    }
    // The line on the command line before KESTREL_LINE and the file.
    reset_door_state();
    const ScopedEnv line("KESTREL_LINE", "stdio");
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
    const int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    ASSERT_EQ(listen(listening, 1), 0);
    const int datagram = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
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
        write_door32_sys(with_lines({{1, "0"}, {2, std::to_string(handle)}}));
        read_door32_sys();
        EXPECT_EQ(door.line_value, socket_line ? "telnet:" + std::to_string(handle) : "")
            << "handle " << handle;
    }
    for (const int fd : {listening, datagram, pipe_ends[0], pipe_ends[1]})
        close(fd);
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
    expect_missing_file_report("DOOR32.SYS not found Error!", [] { read_door32_sys(); });
}

} // namespace
