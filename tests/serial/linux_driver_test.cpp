// The Linux serial driver against real pseudo-terminals: the test holds the
// master as the caller's end, the driver opens the slave through
// KESTREL_COM2.
#include "kestrel/doormdm/internal/library_reset.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/key_sequences.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/platform/internal/wait.h"
#include "kestrel/serial/internal/linux_driver.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/serial/internal/serial_keys.h"
#include "support/case_names.h"
#include "support/door_test.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <time.h>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

constexpr std::int16_t SENT_NONZERO = 0;

// True once serial_carrier_lost says so within tests calls.
bool carrier_lost_within(int tests)
{
    for (int i = 0; i < tests; ++i) {
        if (serial_carrier_lost() != 0)
            return true;
    }
    return false;
}

class LinuxDriverTest : public ::testing::Test {
protected:
    void SetUp() override { library_reset(); }
    void TearDown() override
    {
        serial_close();
        serial_set_carrier_watch(0);
    }

    // Opens port 2 (the pty) and returns what the driver left in irq.
    std::int16_t open_line(std::int32_t baud, std::int16_t use_fossil = 0,
                           std::int16_t data_bits = 8, std::int16_t parity = 0,
                           std::int16_t flow = 0, std::int16_t irq = 7)
    {
        serial_open(2, irq, data_bits, parity, baud, flow, use_fossil);
        return irq;
    }

    std::string receive_from_line()
    {
        std::string got;
        for (int tries = 0; tries < 100 && got.empty(); ++tries) {
            while (serial_data_waiting() != 0)
                got.push_back(static_cast<char>(serial_read_byte()));
            if (got.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        while (serial_data_waiting() != 0)
            got.push_back(static_cast<char>(serial_read_byte()));
        return got;
    }

    PtyPair pty;
    ScopedEnv no_line{"KESTREL_LINE", std::nullopt};
    ScopedEnv com2{"KESTREL_COM2", pty.slave_name()};
};

TEST_F(LinuxDriverTest, BytesPassBothWaysUntranslated)
{
    open_line(9600);
    const std::string to_caller("Hi\r\n\x00\x03\x11\x13\xff", 9);
    for (unsigned char byte : to_caller)
        ASSERT_NE(serial_write_byte(byte), SENT_NONZERO);
    serial_data_waiting(); // looking for input hands the buffer to the line
    EXPECT_EQ(pty.receive(), to_caller);

    const std::string from_caller("a\n\r\x03\x00\x1a\x7f\xff", 8);
    pty.send(from_caller);
    EXPECT_EQ(receive_from_line(), from_caller);
    EXPECT_EQ(serial_data_waiting(), 0);
    // A telnet client's Enter, CR NUL or CR LF, is one CR.
    pty.send(std::string("\r\0b\r\nc", 6));
    EXPECT_EQ(receive_from_line(), "\rb\rc");
}

// The driver holds output until the door looks for input, waits, drops DTR,
// closes the port or leaves, and then hands it over all at once.
struct HandOverCase {
    const char* name;
    void (*hand_over)();
};

class TransmitBufferTest : public LinuxDriverTest,
                           public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(TransmitBufferTest, BytesWaitInTheDriverUntilTheyAreHandedOver)
{
    open_line(9600);
    serial_set_carrier_watch(1);
    for (unsigned char byte : std::string("abc"))
        ASSERT_NE(serial_write_byte(byte), SENT_NONZERO);
    EXPECT_EQ(serial_carrier_lost(), 0);
    EXPECT_EQ(pty.receive(20), "");
    GetParam().hand_over();
    EXPECT_EQ(pty.receive(), "abc");
}

INSTANTIATE_TEST_SUITE_P(HandOvers, TransmitBufferTest,
                         ::testing::Values(HandOverCase{"LookingForInput",
                                                        [] { serial_data_waiting(); }},
                                           HandOverCase{"AWait", [] { wait_for_input(0); }},
                                           HandOverCase{"DroppingDtr", [] { serial_set_dtr(0); }},
                                           HandOverCase{"Closing", serial_close},
                                           HandOverCase{"LeavingTheProcess", process_finish}),
                         CaseName{});

// A carrier test that finds nothing to read, then a key from the caller that
// has reached the line.
void key_arrives_after_a_carrier_test(PtyPair& pty)
{
    ASSERT_EQ(serial_carrier_lost(), 0);
    pty.send("k");
    pollfd arrived = {pty.slave(), POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 3000), 1);
}

// A carrier test that found nothing to read does not make a later look for
// input miss what came in between (the drain of a caller's type-ahead).
TEST_F(LinuxDriverTest, ALookReadsWhatCameAfterTheLastCarrierTest)
{
    open_line(9600);
    ASSERT_NO_FATAL_FAILURE(key_arrives_after_a_carrier_test(pty));
    ASSERT_NE(serial_data_waiting(), 0);
    EXPECT_EQ(serial_read_byte(), 'k');
}

// Nor does it make a read with no look before it miss the byte.
TEST_F(LinuxDriverTest, AReadTakesWhatCameAfterTheLastCarrierTest)
{
    open_line(9600);
    ASSERT_NO_FATAL_FAILURE(key_arrives_after_a_carrier_test(pty));
    EXPECT_EQ(serial_read_byte(), 'k');
}

// The caller's key reaches the line in two pieces while the door is busy for
// longer than the 50 ms (its output held up on a slow line): the late read
// still finds the key whole, on the real clock.
TEST_F(LinuxDriverTest, AReadDelayedPast50msStillGetsTheCallersKey)
{
    open_line(9600);
    pollfd arrived = {pty.slave(), POLLIN, 0};
    pty.send("\x1b");
    ASSERT_EQ(poll(&arrived, 1, 3000), 1);
    EXPECT_EQ(serial_read_key(), "");
    pty.send("[A");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(serial_read_key(), (std::string{'\0', static_cast<char>(SCAN_UP)}));
    EXPECT_EQ(serial_read_key(), "");
}

// A full buffer goes to the line before the byte that found it full.
TEST_F(LinuxDriverTest, AFullBufferGoesToTheLineWhole)
{
    open_line(9600);
    const std::string full(4096, 'a');
    for (unsigned char byte : full)
        ASSERT_NE(serial_write_byte(byte), SENT_NONZERO);
    EXPECT_EQ(pty.receive(20), "");
    ASSERT_NE(serial_write_byte('b'), SENT_NONZERO);
    EXPECT_EQ(pty.receive(), full);
    serial_close();
    EXPECT_EQ(pty.receive(), "b");
}

struct FormatCase {
    const char* name;
    std::int16_t use_fossil;
    std::int32_t baud;
    std::int16_t data_bits;
    std::int16_t parity;
    std::int16_t flow;
    // Expected; a speed of 0 means the rate as found (4800). The line was
    // found with odd parity and XON/XOFF.
    speed_t speed;
    bool odd;
    bool xon_xoff;
    bool rts_cts;
    std::int16_t irq; // written back; 7 is what the test passed in
};

class LineFormatTest : public LinuxDriverTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(LineFormatTest, SetsRateFormatAndFlowOnTheDevice)
{
    const FormatCase& c = GetParam();
    std::int16_t irq = open_line(c.baud, c.use_fossil, c.data_bits, c.parity, c.flow);
    termios set = pty.slave_settings();
    const speed_t speed = c.speed != 0 ? c.speed : B4800;

    EXPECT_EQ(irq, c.irq);
    EXPECT_EQ(cfgetospeed(&set), speed);
    EXPECT_EQ(cfgetispeed(&set), speed);
    EXPECT_EQ((set.c_cflag & PARODD) != 0, c.odd);
    EXPECT_EQ(set.c_cflag & CSTOPB, 0u);
    EXPECT_EQ((set.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xon_xoff);
    EXPECT_EQ(set.c_iflag & IXANY, 0u);
    EXPECT_EQ((set.c_cflag & CRTSCTS) != 0, c.rts_cts);

    // Raw whatever was asked, and never hanging up on close.
    EXPECT_EQ(set.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(set.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(set.c_oflag & OPOST, 0u);
    EXPECT_EQ(set.c_cflag & HUPCL, 0u);
    EXPECT_NE(set.c_cflag & CREAD, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LineFormatTest,
    ::testing::Values(
        FormatCase{"uart_9600_8n1", 0, 9600, 8, 0, 0, B9600, false, false, false, 7},
        FormatCase{"uart_57600_7e1_both", 0, 57600, 7, 2, 3, B57600, false, true, true, 7},
        FormatCase{"uart_1200_5o1_xon", 0, 1200, 5, 1, 1, B1200, true, true, false, 7},
        FormatCase{"uart_115200_6n1_rts", 0, 115200, 6, 0, 2, B115200, false, false, true, 7},
        // 115200 / 110 is divisor 1047, which runs at 110.
        FormatCase{"uart_divisor_110", 0, 110, 8, 0, 0, B110, false, false, false, 7},
        // Divisor 8 runs at 14400, a rate the line has no setting for.
        FormatCase{"uart_14400_unknown", 0, 14400, 8, 0, 0, 0, true, false, false, 7},
        FormatCase{"uart_baud_0_as_found", 0, 0, 8, 0, 2, 0, true, false, true, 7},
        FormatCase{"fossil_38400", 1, 38400, 8, 0, 3, B38400, false, true, true, 0x1954},
        FormatCase{"fossil_300_odd", 1, 300, 8, 1, 0, B300, true, false, false, 0x1954},
        FormatCase{"fossil_baud_0", 1, 0, 8, 0, 2, 0, true, false, true, 0x1954},
        // A rate the FOSSIL cannot set: nothing but raw, and irq 0.
        FormatCase{"fossil_57600", 1, 57600, 8, 0, 2, 0, true, true, false, 0},
        FormatCase{"fossil_115200", 1, 115200, 8, 0, 0, 0, true, true, false, 0},
        FormatCase{"fossil_14400", 1, 14400, 8, 0, 0, 0, true, true, false, 0}),
    CaseName{});

TEST_F(LinuxDriverTest, CloseRestoresTheLineAsFoundWithoutHangingUp)
{
    open_line(19200, 0, 8, 0, 3);
    serial_close();
    expect_handed_back_as_found(pty);
}

TEST_F(LinuxDriverTest, EveryWayOutHandsTheLineBack)
{
    open_line(19200);
    process_finish();
    termios back = pty.slave_settings();
    EXPECT_EQ(back.c_lflag, pty.initial_settings().c_lflag);
    EXPECT_EQ(cfgetospeed(&back), B4800);
}

// Between its asks of the line the carrier test looks only at what the
// driver knows; it asks at least once in 256 tests.
TEST_F(LinuxDriverTest, HangUpOfTheCallerIsALostCarrier)
{
    open_line(2400);
    EXPECT_EQ(serial_carrier_lost(), 0);
    pty.hang_up();
    EXPECT_TRUE(carrier_lost_within(256));
    EXPECT_EQ(serial_data_waiting(), 0);
}

// Once the carrier test found the hang-up, watched writes give up at once.
TEST_F(LinuxDriverTest, WritesGiveUpAfterAHangUpOnlyWhileTheCarrierIsWatched)
{
    open_line(2400);
    pty.hang_up();
    ASSERT_TRUE(carrier_lost_within(256));
    serial_set_carrier_watch(1);
    EXPECT_EQ(serial_write_byte('x'), 0);
    serial_set_carrier_watch(0);
    EXPECT_NE(serial_write_byte('x'), 0);
    serial_set_carrier_watch(1);
    EXPECT_EQ(serial_write_byte('x'), 0);
}

// The caller stops reading: the writes fill the line and then wait for it;
// the hang-up a moment later ends the wait with a write that gave up.
TEST_F(LinuxDriverTest, AWriteWaitingForTheLineGivesUpWhenTheCarrierGoes)
{
    open_line(2400);
    serial_set_carrier_watch(1);
    std::thread caller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pty.hang_up();
    });
    auto start = std::chrono::steady_clock::now();
    long sent = 0;
    while (serial_write_byte('x') != 0 && sent < 10'000'000)
        ++sent;
    auto waited = std::chrono::steady_clock::now() - start;
    caller.join();
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 10'000'000);
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

TEST_F(LinuxDriverTest, AWriteWaitingForTheLineGivesUpWhenTheDoorIsToEnd)
{
    signals_install();
    open_line(2400);
    pthread_t door_thread = pthread_self();
    std::thread signaller([door_thread] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The signal a board sends the door, delivered to the thread that writes.
        pthread_kill(door_thread, SIGTERM); // NOLINT(bugprone-bad-signal-to-kill-thread)
    });
    long sent = 0;
    while (serial_write_byte('x') != 0 && sent < 10'000'000)
        ++sent;
    signaller.join();
    EXPECT_TRUE(signals_end_requested());
    EXPECT_LT(sent, 10'000'000);
    // The close tries what is left once more and gives up as the door ends.
    serial_close();
    signals_reset();
}

double thread_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The caller stops reading: the full line is waited for, asleep, only as long
// as the limits handed down allow. The caller's time gives the write up; a
// line that takes nothing for the stall limit is lost, watched or not, and
// every write after it gives up. (A watchdog hangs the caller up after 3 s,
// so a wait that kept no limit fails instead of hanging the test.)
TEST_F(LinuxDriverTest, AWriteWaitingForTheLineKeepsTheLimitsHandedDown)
{
    struct Case {
        const char* name;
        bool time_limit;
        std::int16_t watch;
        bool line_lost;
    };
    const Case cases[] = {
        {"time limit, watched", true, 1, false},
        {"time limit, unwatched", true, 0, false},
        {"stall limit, watched", false, 1, true},
        {"stall limit, unwatched", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair caller;
        const ScopedEnv line("KESTREL_COM2", caller.slave_name());
        library_reset();
        open_line(2400);
        serial_set_carrier_watch(c.watch);
        OutputLimits limits;
        if (c.time_limit)
            limits.give_up_at = clock_monotonic() + 0.3;
        else
            limits.stall_seconds = 0.3;
        serial_set_output_limits(limits);
        std::promise<void> done;
        std::thread watchdog([&caller, finished = done.get_future()] {
            if (finished.wait_for(std::chrono::seconds(3)) == std::future_status::timeout)
                caller.hang_up();
        });

        const auto start = std::chrono::steady_clock::now();
        const double cpu_at_start = thread_cpu_seconds();
        long sent = 0;
        while (serial_write_byte('x') != 0 && sent < 10'000'000)
            ++sent;
        const double cpu = thread_cpu_seconds() - cpu_at_start;
        const auto waited = std::chrono::steady_clock::now() - start;
        done.set_value();
        watchdog.join();

        EXPECT_GT(sent, 0);
        EXPECT_GE(waited, std::chrono::milliseconds(250));
        EXPECT_LT(waited, std::chrono::milliseconds(1500));
        EXPECT_LT(cpu, 0.1);
        EXPECT_EQ(serial_carrier_lost() != 0, c.line_lost);
        EXPECT_EQ(serial_write_byte('x') == 0, c.line_lost);
        serial_close();
    }
}

TEST_F(LinuxDriverTest, FossilModemStatusIsZero)
{
    open_line(9600, 1);
    EXPECT_EQ(serial_modem_status(), 0);
}

TEST(LinuxDriverPortTest, PortZeroWritesSucceedAndTheCarrierStays)
{
    serial_install_driver(nullptr);
    ScopedEnv line("KESTREL_LINE", "/nonexistent/ttyS9");
    serial_set_carrier_watch(1);
    std::int16_t irq = 0;
    serial_open(0, irq, 8, 0, 2400, 0, 0);
    EXPECT_NE(serial_write_byte('x'), 0);
    EXPECT_EQ(serial_carrier_lost(), 0);
    EXPECT_EQ(serial_data_waiting(), 0);
    serial_close();
    // Never opened at all.
    EXPECT_NE(serial_write_byte('x'), 0);
    serial_set_carrier_watch(0);
}

// A device that will not open, and a port with no device at all (COM7 has
// none without KESTREL_COM7): the writes give up, so the failed send is
// logged and the sysop learns the port is wrong.
TEST(LinuxDriverPortTest, APortWhoseLineCannotBeOpenedMakesWritesGiveUp)
{
    serial_install_driver(nullptr);
    ScopedEnv no_line("KESTREL_LINE", std::nullopt);
    ScopedEnv com2("KESTREL_COM2", "/nonexistent/ttyS9");
    ScopedEnv no_com7("KESTREL_COM7", std::nullopt);
    for (std::int16_t port : {std::int16_t{2}, std::int16_t{7}}) {
        std::int16_t irq = 0;
        serial_open(port, irq, 8, 0, 2400, 0, 1);
        EXPECT_EQ(serial_write_byte('x'), 0) << "port " << port;
        EXPECT_EQ(serial_carrier_lost(), 0) << "port " << port;
        EXPECT_EQ(irq, 0) << "port " << port;
        serial_close();
        EXPECT_NE(serial_write_byte('x'), 0) << "port " << port;
    }
}

// A COM port no setting names is opened only when it is a modem with its
// carrier up: a terminal without modem lines standing in for /dev/ttyS0
// (COM1 by number or base address) is refused with the settings that name
// the line, and nothing reaches it or changes it. Named, it is the line.
TEST(LinuxDriverPortTest, AComPortNobodyNamedMustBeAModemWithItsCarrier)
{
    serial_install_driver(nullptr);
    PtyPair stand_in;
    line_choice_set_com_devices(
        {stand_in.slave_name(), "/nonexistent/ttyS1", "/nonexistent/ttyS2", "/dev/null"});
    ScopedEnv no_line("KESTREL_LINE", std::nullopt);
    ScopedEnv no_com1("KESTREL_COM1", std::nullopt);
    ScopedEnv no_com1016("KESTREL_COM1016", std::nullopt);
    ScopedEnv no_com4("KESTREL_COM4", std::nullopt);
    const std::string refused = "COM1 (" + stand_in.slave_name() +
                                ") is no modem with its carrier up: name the caller's line with "
                                "KESTREL_LINE=stdio or KESTREL_COM";
    const std::pair<std::int16_t, std::string> cases[] = {
        {1, refused + "1=DEVICE"},
        {0x3F8, refused + "1016=DEVICE"},
        {4, "COM4 (/dev/null) is no modem with its carrier up: name the caller's line with "
            "KESTREL_LINE=stdio or KESTREL_COM4=DEVICE"},
    };
    serial_set_carrier_watch(1);
    for (const auto& [port, failure] : cases) {
        SCOPED_TRACE(port);
        std::int16_t irq = 0;
        serial_open(port, irq, 8, 0, 38400, 0, 1);
        EXPECT_EQ(serial_line_failure(), failure);
        EXPECT_EQ(serial_write_byte('x'), 0);
        serial_close();
    }
    EXPECT_EQ(stand_in.receive(50), "");
    expect_untouched(stand_in);

    ScopedEnv com1("KESTREL_COM1", stand_in.slave_name());
    std::int16_t irq = 0;
    serial_open(1, irq, 8, 0, 38400, 0, 1);
    EXPECT_EQ(serial_line_failure(), "");
    EXPECT_NE(serial_write_byte('x'), 0);
    serial_close();
    EXPECT_EQ(stand_in.receive(50), "x");
    serial_set_carrier_watch(0);
    line_choice_reset();
}

// A line value that names no kind of line is refused saying so, not taken
// for a device.
TEST(LinuxDriverPortTest, ALineThatNamesNoKindOfLineIsRefusedSayingSo)
{
    serial_install_driver(nullptr);
    for (const char* value : {"bogus", "ttyS0", "", "TELNET:5", "stdin"}) {
        SCOPED_TRACE(value);
        ScopedEnv line("KESTREL_LINE", value);
        std::int16_t irq = 0;
        serial_open(2, irq, 8, 0, 38400, 0, 1);
        EXPECT_EQ(serial_line_failure(), std::string("Line ") + value +
                                             " names no kind of line (stdio, fd:N, telnet:N, "
                                             "tcp:HOST:PORT or a device path)");
        EXPECT_EQ(serial_write_byte('x'), 0);
        serial_close();
    }
}

// The lines a run may open, before the drop file is read: the named line
// alone, which stands for every port, else every port's variable and the
// COM ports' own devices.
TEST(LinuxDriverPortTest, ThePossibleLinesBeforeTheDropFile)
{
    ScopedEnv no_line("KESTREL_LINE", std::nullopt);
    ScopedEnv com3("KESTREL_COM3", "stdio");
    ScopedEnv com3x("KESTREL_COM3X", "/dev/pts/7"); // not a port's variable
    std::vector<std::string> lines = serial_possible_lines();
    const std::vector<std::string> com_devices = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2",
                                                  "/dev/ttyS3"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), com_devices);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "stdio"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "/dev/pts/7"), lines.end());
    ScopedEnv line("KESTREL_LINE", "fd:3");
    EXPECT_EQ(serial_possible_lines(), std::vector<std::string>{"fd:3"});
}

// tcp:HOST:PORT takes numeric hosts only, so no name lookup can hold the
// door up; anything else fails at once, saying why.
TEST(LinuxDriverPortTest, ATcpLineThatNamesNoNumericAddressFailsSayingSo)
{
    serial_install_driver(nullptr);
    for (const char* value : {"tcp:localhost:4000", "tcp:127.0.0.1", "tcp:127.0.0.1:0",
                              "tcp:127.0.0.1:65536", "tcp:127.0.0.1:40x", "tcp:::1:4000",
                              "tcp:[::1]", "tcp:[localhost]:4000", "tcp:", "tcp:1.2.3:4000"}) {
        SCOPED_TRACE(value);
        ScopedEnv line("KESTREL_LINE", value);
        const auto started = std::chrono::steady_clock::now();
        std::int16_t irq = 0;
        serial_open(2, irq, 8, 0, 38400, 0, 1);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
        EXPECT_EQ(serial_line_failure(),
                  std::string("Cannot connect to ") + value + ": not a numeric address and port");
        EXPECT_EQ(serial_write_byte('x'), 0);
        serial_close();
    }
    // The next open starts without the last one's reason.
    ScopedEnv no_line("KESTREL_LINE", std::nullopt);
    ScopedEnv com2("KESTREL_COM2", "/nonexistent/ttyS9");
    std::int16_t irq = 0;
    serial_open(2, irq, 8, 0, 38400, 0, 1);
    EXPECT_EQ(serial_line_failure(), "");
    serial_close();
}

TEST(LinuxDriverPortTest, LineBehindEachPort)
{
    ScopedEnv no_line("KESTREL_LINE", std::nullopt);
    ScopedEnv com2("KESTREL_COM2", "/dev/ttyUSB0");
    ScopedEnv com10("KESTREL_COM10", "/dev/ttyACM1");
    ScopedEnv no_com1("KESTREL_COM1", std::nullopt);
    ScopedEnv no_com3("KESTREL_COM3", std::nullopt);
    ScopedEnv no_com5("KESTREL_COM5", std::nullopt);
    ScopedEnv no_com760("KESTREL_COM760", std::nullopt);
    ScopedEnv no_com1001("KESTREL_COM1001", std::nullopt);

    EXPECT_EQ(line_value_for_port(0), std::nullopt);
    EXPECT_EQ(line_value_for_port(1), "/dev/ttyS0");
    EXPECT_EQ(line_value_for_port(2), "/dev/ttyUSB0");
    EXPECT_EQ(line_value_for_port(3), "/dev/ttyS2");
    EXPECT_EQ(line_value_for_port(4), "/dev/ttyS3");
    EXPECT_EQ(line_value_for_port(5), std::nullopt);
    EXPECT_EQ(line_value_for_port(10), "/dev/ttyACM1");
    EXPECT_EQ(line_value_for_port(0x3F8), "/dev/ttyS0");
    EXPECT_EQ(line_value_for_port(0x2F8), "/dev/ttyS1");
    EXPECT_EQ(line_value_for_port(0x3E8), "/dev/ttyS2");
    EXPECT_EQ(line_value_for_port(0x2E8), "/dev/ttyS3");
    EXPECT_EQ(line_value_for_port(1001), std::nullopt);
    EXPECT_EQ(line_value_for_port(-1), std::nullopt);

    // A line the drop file names stands behind every port but 0, before
    // KESTREL_COM<n>.
    serial_name_line("telnet:5");
    EXPECT_EQ(line_value_for_port(2), "telnet:5");
    EXPECT_EQ(line_value_for_port(5), "telnet:5");
    EXPECT_EQ(line_value_for_port(0), std::nullopt);

    // KESTREL_LINE before all of them.
    ScopedEnv line("KESTREL_LINE", "/dev/pts/9");
    EXPECT_EQ(line_value_for_port(2), "/dev/pts/9");
    EXPECT_EQ(line_value_for_port(10), "/dev/pts/9");
    EXPECT_EQ(line_value_for_port(0), std::nullopt);

    // --line= on the command line before KESTREL_LINE, the last one given.
    set_command_line({"--line=fd:4", "CHAIN.TXT", "--line=tcp:127.0.0.1:4000"});
    EXPECT_EQ(line_value_for_port(2), "tcp:127.0.0.1:4000");
    EXPECT_EQ(line_value_for_port(0), std::nullopt);
    EXPECT_EQ(process_arguments(), std::vector<std::string>{"CHAIN.TXT"});
    set_command_line({});
    EXPECT_EQ(line_value_for_port(2), "/dev/pts/9");
    serial_name_line("");
}

} // namespace
