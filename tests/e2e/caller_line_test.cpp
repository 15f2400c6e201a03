// The built door on a caller's line that is a pseudo-terminal the test holds:
// the line as the door sets it up and hands it back, a refused rate, and the
// caller hanging up while the door waits.
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

using Clock = std::chrono::steady_clock;
const char* const PROMPT = "SLAP THAT KEY";

// The sample node with the caller's and the port's rate set to rate.
void make_node(const std::filesystem::path& directory, const std::string& rate)
{
    const std::filesystem::path sample =
        std::filesystem::path(KESTREL_SOURCE_DIR) / "examples/node";
    std::filesystem::copy(sample, directory, std::filesystem::copy_options::recursive);
    std::istringstream chain(read_file(sample / "CHAIN.TXT"));
    std::string lines;
    int number = 0;
    for (std::string line; std::getline(chain, line);) {
        ++number;
        if (number == 20 || number == 31)
            line = rate + "\r";
        if (number == 21)
            line = "2\r";
        lines += line + "\n";
    }
    write_file(directory / "CHAIN.TXT", lines);
}

class CallerLineTest : public ::testing::Test {
protected:
    DoorProcess start_door(const std::string& rate,
                           std::vector<std::string> arguments = {"CHAIN.TXT"})
    {
        make_node(node, rate);
        DoorRunOptions options;
        options.binary = KESTREL_BINARY;
        options.node_directory = node;
        options.arguments = std::move(arguments);
        options.line_variable.clear();
        options.environment = {{"KESTREL_COM2", line.slave_name()}};
        options.console = false;
        return DoorProcess(options);
    }

    // Takes what the door sends until the key prompt has come.
    bool wait_for_prompt(double seconds = 10)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (received.find(PROMPT) == std::string::npos && Clock::now() < deadline)
            received += line.receive(20);
        received += line.receive(50);
        return received.find(PROMPT) != std::string::npos;
    }

    ScratchDir scratch;
    std::filesystem::path node = scratch.path() / "node";
    PtyPair line;
    std::string received;
};

double children_processor_seconds()
{
    rusage use{};
    getrusage(RUSAGE_CHILDREN, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

struct RateCase {
    const char* name; // the drop file's rate
    speed_t speed;
    bool xon_xoff; // flow control 3 above 2400 bit/s
    bool rts_cts;
};

class LineRateTest : public CallerLineTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(LineRateTest, TheLineIsRawAtTheDropFilesRateAndHandedBackAsFound)
{
    const RateCase& c = GetParam();
    DoorProcess door = start_door(c.name);
    ASSERT_TRUE(wait_for_prompt()) << door.output();

    termios set = line.slave_settings();
    EXPECT_EQ(cfgetospeed(&set), c.speed);
    EXPECT_EQ(cfgetispeed(&set), c.speed);
    EXPECT_EQ(set.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(set.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(set.c_oflag & OPOST, 0u);
    EXPECT_EQ(set.c_cflag & HUPCL, 0u);
    EXPECT_EQ((set.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xon_xoff);
    EXPECT_EQ((set.c_cflag & CRTSCTS) != 0, c.rts_cts);
    // Raw: the page's line ends arrive as sent, not as CR CR LF.
    EXPECT_EQ(received.find("\r\r\n"), std::string::npos);

    line.send("x");
    EXPECT_EQ(door.wait_exit(), 0);
    expect_handed_back_as_found(line);
}

INSTANTIATE_TEST_SUITE_P(Rates, LineRateTest,
                         ::testing::Values(RateCase{"2400", B2400, false, false},
                                           RateCase{"19200", B19200, true, true},
                                           RateCase{"38400", B38400, true, true},
                                           // The FOSSIL sets no rate above 38400: the line
                                           // keeps the board's rate and flow, made raw.
                                           RateCase{"57600", B4800, true, false}),
                         CaseName{});

TEST_F(CallerLineTest, ARateOf600IsRefusedAndLogged)
{
    DoorProcess door = start_door("600");
    EXPECT_EQ(door.wait_exit(), 0);
    Snapshot screen = read_snapshot(door.snapshot_path());
    EXPECT_EQ(screen.row_text(2).substr(0, 25), "Error Initializing Port! ");
    const std::string log = read_file(node / "DEBUG.MUL");
    EXPECT_TRUE(
        std::regex_match(log, std::regex("Invalid Baudrate Error!  KESTREL 3\\.00 Node \\(001\\)"
                                         " Date >\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n")))
        << log;
    // The line was never opened.
    EXPECT_EQ(line.receive(50), "");
    EXPECT_EQ(line.slave_settings().c_lflag, line.initial_settings().c_lflag);
}

TEST_F(CallerLineTest, TheLibrarySwitchShowsTheBannerWithoutOpeningTheLine)
{
    DoorProcess door = start_door("19200", {"chain.txt", "-veld", "lib"});
    EXPECT_EQ(door.wait_exit(), 0);
    Snapshot screen = read_snapshot(door.snapshot_path());
    EXPECT_NE(screen.row_text(3).find("VELDCOM"), std::string::npos);
    EXPECT_EQ(line.receive(50), "");
    EXPECT_FALSE(std::filesystem::exists(node / "DEBUG.MUL"));
}

TEST_F(CallerLineTest, AHangUpAtTheKeyPromptEndsTheDoorAtOnce)
{
    const double processor_before = children_processor_seconds();
    const auto started = Clock::now();
    DoorProcess door = start_door("19200");
    ASSERT_TRUE(wait_for_prompt()) << door.output();
    std::this_thread::sleep_for(std::chrono::seconds(3));

    line.hang_up();
    const auto hung_up = Clock::now();
    EXPECT_EQ(door.wait_exit(1.0), 0);
    EXPECT_LT(Clock::now() - hung_up, std::chrono::seconds(1));
    const double lifetime = std::chrono::duration<double>(Clock::now() - started).count();
    const double processor = children_processor_seconds() - processor_before;
    std::printf("the door lived %.3f s and used %.4f s of processor (%.3f%%)\n", lifetime,
                processor, processor / lifetime * 100.0);
    // Over its whole life, start-up and page included (some 10 ms of the
    // processor); the wait alone is measured to the microsecond in the
    // veldcom line wait test. A door that spins would use all of one.
    EXPECT_LT(processor / lifetime, 0.02);

    Snapshot screen = read_snapshot(door.snapshot_path());
    int message_row = 0;
    for (int row = 1; row <= 24; ++row)
        if (screen.row_text(row).find("(**CARRIER DROPPED**)") != std::string::npos)
            message_row = row;
    ASSERT_NE(message_row, 0);
    EXPECT_EQ(screen.row_text(message_row).substr(0, 50),
              std::string(29, ' ') + "(**CARRIER DROPPED**)");
    EXPECT_EQ(screen.attributes[message_row - 1][29], 0x0C);
}

} // namespace
