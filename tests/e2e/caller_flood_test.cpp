// A caller who types without pause while the page is drawn, on a real
// pseudo-terminal: the door must still send the whole page, take the first
// byte as the key and end, whatever else waits on the line.
#include "support/board_node.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/pty_pair.h"
#include "support/stats_page.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace kestrel;

namespace {

using Clock = std::chrono::steady_clock;

const std::string PAGE_START = "\x1b[2J\x1b[H";
constexpr std::size_t FLOOD_BYTES = 1 << 20;

// A megabyte of every byte value but XON and XOFF, which stop the output by
// design, and the signal characters of the line as the door found it: once
// the door hands it back, those would make the board's terminal flush output
// the caller has not read yet.
std::string flood_bytes(const termios& found)
{
    const std::string left_out = {
        static_cast<char>(found.c_cc[VSTART]), static_cast<char>(found.c_cc[VSTOP]),
        static_cast<char>(found.c_cc[VINTR]), static_cast<char>(found.c_cc[VQUIT]),
        static_cast<char>(found.c_cc[VSUSP])};
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < FLOOD_BYTES; ++i) {
        const auto byte = static_cast<char>(i * 7 + 1);
        if (left_out.find(byte) == std::string::npos)
            bytes.push_back(byte);
    }
    return bytes;
}

class CallerFloodTest : public ::testing::Test {
protected:
    void SetUp() override { write_sample_node(scratch.path()); }

    DoorProcess start_door(const PtyPair& line)
    {
        DoorRunOptions options;
        options.binary = KESTREL_BINARY;
        options.node_directory = scratch.path();
        options.line_variable.clear();
        options.environment = {{"KESTREL_COM2", line.slave_name()}};
        options.console = false;
        return DoorProcess(options);
    }

    ScratchDir scratch;
};

TEST_F(CallerFloodTest, TheWholePageGoesOutAndTheFirstByteIsTheKey)
{
    std::string page;
    {
        PtyPair line;
        DoorProcess door = start_door(line);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (page.find(PAGE_PROMPT_END) == std::string::npos && Clock::now() < deadline)
            page += line.receive(20);
        line.send("x");
        ASSERT_EQ(door.wait_exit(), 0) << door.output();
        page += line.receive(100);
    }

    PtyPair line;
    DoorProcess door = start_door(line);
    std::string received;
    // Once the page has begun the line is raw: nothing typed is echoed.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (received.find(PAGE_START) == std::string::npos && Clock::now() < deadline)
        received += line.receive(5);
    ASSERT_EQ(received.substr(0, PAGE_START.size()), PAGE_START) << door.output();

    fcntl(line.master(), F_SETFL, fcntl(line.master(), F_GETFL) | O_NONBLOCK);
    const std::string flood = flood_bytes(line.initial_settings());
    std::size_t typed = 0;
    // Typing goes on as long as the line takes bytes and the page is not
    // through.
    while (received.size() < page.size() && typed < flood.size() && Clock::now() < deadline) {
        const ssize_t count = write(line.master(), flood.data() + typed, flood.size() - typed);
        if (count > 0)
            typed += static_cast<std::size_t>(count);
        else
            ASSERT_EQ(errno, EAGAIN);
        received += line.receive(1);
    }
    const int status = door.wait_exit(5.0);
    received += line.receive(100);
    std::printf("the caller typed %zu bytes before the door ended\n", typed);
    EXPECT_EQ(status, 0) << door.output();
    EXPECT_GT(typed, 0u);
    // What follows is the board's terminal echoing what was typed after the
    // door handed the line back.
    EXPECT_EQ(received.substr(0, page.size()), page);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "DEBUG.MUL"));
}

} // namespace
