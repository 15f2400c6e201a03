// The driver's part of hang_up on a line without modem lines: the call ends
// as the line's kind can end it, the bytes before it still arrive, nothing
// after it does, the carrier reads lost at once, and what the board handed
// over goes back as found. The test holds the caller's end of each kind.
#include "kestrel/doormdm/internal/library_reset.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/serial/internal/linux_driver.h"
#include "kestrel/serial/internal/serial.h"
#include "run/stream_sockets.h"
#include "support/case_names.h"
#include "support/loopback_listener.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

enum class Kind { socket, telnet_socket, tcp, device };

struct HangUpCase {
    const char* name;
    Kind kind;
};

// What reached fd until it read end of file or nothing came for quiet_ms;
// eof says which.
std::string receive_until_end(int fd, bool& eof, int quiet_ms = 1000)
{
    std::string got;
    eof = false;
    pollfd ready = {fd, POLLIN, 0};
    char buffer[4096];
    while (poll(&ready, 1, quiet_ms) > 0) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            eof = count == 0;
            break;
        }
        got.append(buffer, static_cast<std::size_t>(count));
    }
    return got;
}

void write_to_line(const std::string& bytes)
{
    for (unsigned char byte : bytes)
        serial_write_byte(byte);
}

class HangUpTest : public ::testing::TestWithParam<HangUpCase> {
protected:
    void SetUp() override { library_reset(); }
    void TearDown() override
    {
        serial_close();
        serial_set_carrier_watch(0);
    }

    // Opens the line of the case; returns the caller's end.
    int open_line()
    {
        std::string value;
        int caller = -1;
        switch (GetParam().kind) {
        case Kind::socket:
        case Kind::telnet_socket:
            sockets.emplace(StreamSockets::Kind::loopback_tcp);
            board_fd = sockets->door_end();
            value =
                (GetParam().kind == Kind::socket ? "fd:" : "telnet:") + std::to_string(board_fd);
            caller = sockets->caller_end();
            break;
        case Kind::tcp:
            listener.emplace("127.0.0.1");
            value = listener->line_value();
            break;
        case Kind::device:
            value = pty.slave_name();
            caller = pty.master();
            break;
        }
        found_flags = board_fd >= 0 ? fcntl(board_fd, F_GETFL) : -1;
        process_note_descriptors_held_at_start();
        line.emplace("KESTREL_LINE", value);
        std::int16_t irq = 0;
        serial_open(2, irq, 8, 0, 38400, 0, 0);
        serial_set_carrier_watch(1);
        if (listener)
            caller = connection = listener->accept_connection();
        door_fd = linux_driver_state().port.line.out_fd;
        return caller;
    }

    std::optional<StreamSockets> sockets;
    std::optional<LoopbackListener> listener;
    PtyPair pty;
    int board_fd = -1;
    int found_flags = -1;
    int door_fd = -1;
    int connection = -1;
    std::optional<ScopedEnv> line;
};

TEST_P(HangUpTest, TheCallEndsAndNothingAfterReachesTheCaller)
{
    const int caller = open_line();
    ASSERT_GE(caller, 0);
    ASSERT_GE(door_fd, 0);
    write_to_line("bye");
    serial_hang_up();
    EXPECT_NE(serial_carrier_lost(), 0);
    serial_set_carrier_watch(0);
    write_to_line("after");
    serial_data_waiting();
    serial_set_carrier_watch(1);
    EXPECT_EQ(serial_write_byte('x'), 0);

    bool eof = false;
    EXPECT_EQ(receive_until_end(caller, eof), "bye");
    if (GetParam().kind == Kind::device) {
        // The device is closed: its descriptor is gone, and the close at the
        // end leaves alone whatever takes that number next.
        EXPECT_EQ(fcntl(door_fd, F_GETFD), -1);
        const int reused = open("/dev/null", O_RDONLY | O_CLOEXEC);
        serial_close();
        EXPECT_NE(fcntl(reused, F_GETFD), -1);
        close(reused);
    } else {
        // The caller's end reads end of file within the second.
        EXPECT_TRUE(eof);
    }
    if (board_fd >= 0) {
        // The board's socket is still its own, as found.
        EXPECT_EQ(fcntl(board_fd, F_GETFL), found_flags);
    }
    if (connection >= 0)
        close(connection);
}

INSTANTIATE_TEST_SUITE_P(Lines, HangUpTest,
                         ::testing::Values(HangUpCase{"Socket", Kind::socket},
                                           HangUpCase{"TelnetSocket", Kind::telnet_socket},
                                           HangUpCase{"Tcp", Kind::tcp},
                                           HangUpCase{"DeviceWithoutModemLines", Kind::device}),
                         CaseName{});

bool is_dev_null(int fd)
{
    struct stat about {};
    return fstat(fd, &about) == 0 && S_ISCHR(about.st_mode) && about.st_rdev == makedev(1, 3);
}

// On standard input/output the board holds the connection: the door hands
// them back as found and puts /dev/null in their place. Run in a child,
// whose standard input and output are the pseudo-terminal.
TEST(StdioHangUp, StandardInputAndOutputGoBackAndDevNullTakesTheirPlace)
{
    PtyPair pty;
    const int found_flags = fcntl(pty.slave(), F_GETFL);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        library_reset();
        dup2(pty.slave(), STDIN_FILENO);
        dup2(pty.slave(), STDOUT_FILENO);
        setenv("KESTREL_LINE", "stdio", 1);
        std::int16_t irq = 0;
        serial_open(2, irq, 8, 0, 38400, 0, 0);
        serial_set_carrier_watch(1);
        write_to_line("bye");
        serial_hang_up();
        const bool lost = serial_carrier_lost() != 0;
        serial_set_carrier_watch(0);
        write_to_line("after");
        serial_data_waiting();
        serial_close();
        const bool handed_back = fcntl(pty.slave(), F_GETFL) == found_flags;
        std::_Exit(
            lost && handed_back && is_dev_null(STDIN_FILENO) && is_dev_null(STDOUT_FILENO) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    bool eof = false;
    EXPECT_EQ(receive_until_end(pty.master(), eof, 200), "bye");
    // The board's terminal exactly as it was.
    expect_untouched(pty);
}

} // namespace
