// Lines the door is handed: an inherited socket (fd:N), the same with telnet
// on it (telnet:N), and UTF-8 callers. The test holds the caller's end of a
// socket pair or of a loopback TCP connection.
#include "kestrel/doormdm/internal/library_reset.h"
#include "kestrel/platform/internal/glyphs.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/serial/internal/telnet.h"
#include "run/stream_sockets.h"
#include "support/case_names.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

void send_all(int fd, const std::string& bytes)
{
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What arrived at fd until nothing more came for quiet_ms.
std::string receive_all(int fd, int quiet_ms = 50)
{
    std::string got;
    pollfd ready = {fd, POLLIN, 0};
    char buffer[4096];
    while (poll(&ready, 1, quiet_ms) > 0) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(count));
    }
    return got;
}

std::string read_from_line()
{
    std::string got;
    for (int tries = 0; tries < 50; ++tries) {
        while (serial_data_waiting() != 0)
            got.push_back(static_cast<char>(serial_read_byte()));
        if (!got.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
}

std::string bytes(std::initializer_list<unsigned> values)
{
    std::string text;
    for (unsigned value : values)
        text.push_back(static_cast<char>(value));
    return text;
}

class InheritedLineTest : public ::testing::Test {
protected:
    void SetUp() override { library_reset(); }
    void TearDown() override
    {
        serial_close();
        serial_set_carrier_watch(0);
    }

    void open_line(const std::string& kind, int fd)
    {
        // The test's descriptors are the board's, handed over at start.
        process_note_descriptors_held_at_start();
        line.emplace("KESTREL_LINE", kind + ":" + std::to_string(fd));
        std::int16_t irq = 0;
        serial_open(2, irq, 8, 0, 38400, 3, 1);
        serial_set_carrier_watch(1);
    }

    // The bytes reach the caller when the door next looks for input.
    void write_to_caller(const std::string& cp437)
    {
        for (unsigned char byte : cp437)
            ASSERT_NE(serial_write_byte(byte), 0);
        serial_data_waiting();
    }

    std::optional<ScopedEnv> line;
    ScopedEnv no_charset{"KESTREL_CALLER_CHARSET", std::nullopt};
};

TEST_F(InheritedLineTest, ASocketCarriesBytesUntranslatedAndGoesBackAsFound)
{
    StreamSockets sockets(StreamSockets::Kind::unix_pair);
    const int found_flags = fcntl(sockets.door_end(), F_GETFL);
    ASSERT_EQ(found_flags & O_NONBLOCK, 0);
    open_line("fd", sockets.door_end());
    EXPECT_NE(fcntl(sockets.door_end(), F_GETFL) & O_NONBLOCK, 0);

    const std::string to_caller("\xda\xc4\xff\r\n\x00\x1b[0m", 10);
    write_to_caller(to_caller);
    EXPECT_EQ(receive_all(sockets.caller_end()), to_caller);
    // Untranslated, but for an Enter's NUL or LF after its CR.
    send_all(sockets.caller_end(), bytes({'a', 0xFF, 0, '\r'}));
    EXPECT_EQ(read_from_line(), bytes({'a', 0xFF, 0, '\r'}));
    send_all(sockets.caller_end(), bytes({0, 'b', '\r', '\n'}));
    EXPECT_EQ(read_from_line(), bytes({'b', '\r'}));
    EXPECT_EQ(serial_carrier_lost(), 0);

    serial_close();
    EXPECT_EQ(fcntl(sockets.door_end(), F_GETFL), found_flags);
    // The board's descriptor is still open and still connected.
    send_all(sockets.door_end(), "back");
    EXPECT_EQ(receive_all(sockets.caller_end()), "back");
}

TEST_F(InheritedLineTest, EveryWayOutHandsTheSocketBack)
{
    StreamSockets sockets(StreamSockets::Kind::unix_pair);
    fcntl(sockets.door_end(), F_SETFL, fcntl(sockets.door_end(), F_GETFL) | O_APPEND);
    const int found_flags = fcntl(sockets.door_end(), F_GETFL);
    open_line("fd", sockets.door_end());
    process_finish();
    EXPECT_EQ(fcntl(sockets.door_end(), F_GETFL), found_flags);
}

struct HangUpCase {
    const char* name;
    StreamSockets::Kind kind;
};

class SocketHangUpTest : public InheritedLineTest,
                         public ::testing::WithParamInterface<HangUpCase> {};

// The caller closing its end is a lost carrier, with nothing read or written
// after it.
TEST_P(SocketHangUpTest, ThePeerClosingIsALostCarrier)
{
    StreamSockets sockets(GetParam().kind);
    open_line("fd", sockets.door_end());
    EXPECT_EQ(serial_carrier_lost(), 0);
    sockets.hang_up();
    // The carrier test asks the line at least once in 256.
    bool lost = false;
    for (int test = 0; test < 256 && !lost; ++test)
        lost = serial_carrier_lost() != 0;
    EXPECT_TRUE(lost);
    EXPECT_EQ(serial_write_byte('x'), 0);
    EXPECT_EQ(serial_data_waiting(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sockets, SocketHangUpTest,
                         ::testing::Values(HangUpCase{"SocketPair", StreamSockets::Kind::unix_pair},
                                           HangUpCase{"LoopbackTcp",
                                                      StreamSockets::Kind::loopback_tcp}),
                         CaseName{});

// A run the door hands over in one call holds what its bytes one by one
// would: every byte value, over several 4 KiB buffers and many asks of the
// line, each glyph whole on a UTF-8 line, 0xFF doubled on telnet.
struct RunCase {
    const char* name;
    const char* kind;
    const char* charset; // nullptr: code page 437
};

class RunTest : public InheritedLineTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunTest, ARunCarriesWhatItsBytesOneByOneWould)
{
    std::optional<ScopedEnv> charset;
    if (GetParam().charset != nullptr)
        charset.emplace("KESTREL_CALLER_CHARSET", GetParam().charset);
    StreamSockets sockets(StreamSockets::Kind::unix_pair);
    open_line(GetParam().kind, sockets.door_end());
    std::string run;
    for (int round = 0; round < 40; ++round)
        for (int byte = 0; byte < 256; ++byte)
            run.push_back(static_cast<char>(byte));
    std::string expected;
    for (unsigned char byte : run) {
        if (GetParam().charset != nullptr && byte >= 0x80) {
            append_utf8(expected, cp437_code_point(byte));
            continue;
        }
        expected.push_back(static_cast<char>(byte));
        if (std::string_view(GetParam().kind) == "telnet" && byte == 0xFF)
            expected.push_back(static_cast<char>(0xFF));
    }
    std::future<std::string> received =
        std::async(std::launch::async, [&] { return receive_all(sockets.caller_end(), 200); });
    EXPECT_EQ(serial_write_bytes(run), run.size());
    serial_data_waiting();
    const std::string got = received.get();
    // Compared whole, not printed: 10,240 bytes and more.
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, RunTest,
                         ::testing::Values(RunCase{"Socket", "fd", nullptr},
                                           RunCase{"Telnet", "telnet", nullptr},
                                           RunCase{"Utf8Socket", "fd", "utf-8"},
                                           RunCase{"Utf8Telnet", "telnet", "utf-8"}),
                         CaseName{});

// A run asks the line itself at least every 256 bytes: watched, a hang-up
// stops it there, and what the buffer held goes with the line; unwatched,
// the bytes go nowhere and the run is taken whole.
TEST_F(InheritedLineTest, AHangUpStopsARunWithin256Bytes)
{
    StreamSockets sockets(StreamSockets::Kind::unix_pair);
    open_line("fd", sockets.door_end());
    ASSERT_EQ(serial_carrier_lost(), 0);
    sockets.hang_up();
    const std::string run(5000, 'x');
    const std::size_t taken = serial_write_bytes(run);
    EXPECT_GT(taken, 0u);
    EXPECT_LE(taken, 256u);
    EXPECT_NE(serial_carrier_lost(), 0);
    EXPECT_EQ(serial_write_bytes(run), 0u);
    serial_set_carrier_watch(0);
    EXPECT_EQ(serial_write_bytes(run), run.size());
}

TEST_F(InheritedLineTest, DescriptorsThatAreNotThereLeaveThePortFailed)
{
    const int closed = [] {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        close(fd);
        return fd;
    }();
    for (const std::string& value :
         {"fd:" + std::to_string(closed), std::string("fd:"), std::string("fd:x1"),
          std::string("fd:-1"), std::string("telnet:99999999999")}) {
        ScopedEnv env("KESTREL_LINE", value);
        std::int16_t irq = 0;
        serial_open(2, irq, 8, 0, 2400, 0, 0);
        EXPECT_EQ(serial_write_byte('x'), 0) << value;
        serial_close();
    }
}

TEST_F(InheritedLineTest, TelnetDoublesIacOutAndAnswersNegotiationIn)
{
    StreamSockets tcp(StreamSockets::Kind::loopback_tcp);
    open_line("telnet", tcp.door_end());
    write_to_caller(bytes({'A', 0xFF, 0xDA}));
    EXPECT_EQ(receive_all(tcp.caller_end()), bytes({'A', 0xFF, 0xFF, 0xDA}));

    send_all(tcp.caller_end(), bytes({TELNET_IAC, TELNET_DO, TELNET_ECHO, 'y', '\r', '\n',
                                      TELNET_IAC, TELNET_WILL, 31, TELNET_IAC, TELNET_IAC}));
    EXPECT_EQ(read_from_line(), bytes({'y', '\r', 0xFF}));
    EXPECT_EQ(receive_all(tcp.caller_end()),
              bytes({TELNET_IAC, TELNET_WILL, TELNET_ECHO, TELNET_IAC, TELNET_DONT, 31}));
}

// Nothing but negotiation arrived: no key is waiting, and the door does not
// read the same bytes again.
TEST_F(InheritedLineTest, TelnetNegotiationAloneIsNoKey)
{
    StreamSockets sockets(StreamSockets::Kind::unix_pair);
    open_line("telnet", sockets.door_end());
    send_all(sockets.caller_end(), bytes({TELNET_IAC, TELNET_DO, TELNET_SUPPRESS_GO_AHEAD}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(serial_data_waiting(), 0);
    EXPECT_EQ(serial_data_waiting(), 0);
    EXPECT_EQ(receive_all(sockets.caller_end()),
              bytes({TELNET_IAC, TELNET_WILL, TELNET_SUPPRESS_GO_AHEAD}));
}

class Utf8LineTest : public InheritedLineTest, public ::testing::WithParamInterface<const char*> {};

// Each byte the door writes is one write of its whole glyph, so a caller
// never sees half of one, telnet or not.
TEST_P(Utf8LineTest, GlyphsOutAndKeysBackIn)
{
    ScopedEnv charset("KESTREL_CALLER_CHARSET", "utf-8");
    StreamSockets sockets(StreamSockets::Kind::unix_pair);
    open_line(GetParam(), sockets.door_end());
    write_to_caller("\xC9\xCD\xBB");
    EXPECT_EQ(receive_all(sockets.caller_end()), "╔═╗");
    write_to_caller("\xFF");
    EXPECT_EQ(receive_all(sockets.caller_end()), "\u00A0");
    write_to_caller("\x1b[0;1;33;40mHi\x01");
    EXPECT_EQ(receive_all(sockets.caller_end()), "\x1b[0;1;33;40mHi\x01");

    send_all(sockets.caller_end(), "é€a\xE2\x94");
    EXPECT_EQ(read_from_line(), "\x82"
                                "a");
    send_all(sockets.caller_end(), "\x8C");
    EXPECT_EQ(read_from_line(), "\xDA");
}

INSTANTIATE_TEST_SUITE_P(Kinds, Utf8LineTest, ::testing::Values("fd", "telnet"), CaseName{});

// A pseudo-terminal named by path is a terminal line: UTF-8 applies there too.
TEST_F(InheritedLineTest, Utf8OnATerminalLine)
{
    ScopedEnv charset("KESTREL_CALLER_CHARSET", "UTF-8");
    PtyPair pty;
    ScopedEnv env("KESTREL_LINE", pty.slave_name());
    std::int16_t irq = 0;
    serial_open(2, irq, 8, 0, 9600, 0, 0);
    write_to_caller("\xB3");
    EXPECT_EQ(pty.receive(), "│");
}

} // namespace
