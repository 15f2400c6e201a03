// hang_up on every line a board hands over, through the sysop's Alt-H at a
// door's key prompt: the call ends within the second as a dropped carrier,
// and a socket caller's end reads end of file though the board still holds
// its copy of the socket.
#include "support/board_node.h"
#include "support/case_names.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

using namespace kestrel;

namespace {

using kestrel::PrintTo;

const char* const ALT_H = "\x1bh";

struct LineCase {
    const char* name;
    CallerLine line;
    bool socket; // the caller's end is a socket the test reads
};

class HangUpEndToEnd : public ::testing::TestWithParam<LineCase> {
protected:
    void SetUp() override
    {
        write_file(scratch.path() / "CHAIN.TXT", crlf_lines(sample_chain_lines()));
    }

    ScratchDir scratch;
};

TEST_P(HangUpEndToEnd, TheCallEndsWithinTheSecondAsADroppedCarrier)
{
    DoorRunOptions run;
    run.binary = WAIT_DOOR_BINARY;
    run.node_directory = scratch.path();
    run.arguments = {"CHAIN.TXT", "prompt"};
    run.caller_line = GetParam().line;
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller("Waiting: ")) << door.caller_received();
    const auto pressed = std::chrono::steady_clock::now();
    door.send_console(ALT_H);
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    EXPECT_LT(record_seconds_to_end(pressed, "Alt-H"), 1.0);
    if (GetParam().socket) {
        EXPECT_TRUE(door.caller_at_end_of_file());
    }
    const Snapshot snapshot = read_snapshot(door.snapshot_path());
    EXPECT_NE(snapshot.screen_text("\n").find("(**CARRIER DROPPED**)"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "DEBUG.MUL"));
}

INSTANTIATE_TEST_SUITE_P(Lines, HangUpEndToEnd,
                         ::testing::Values(LineCase{"Device", CallerLine::named_device, false},
                                           LineCase{"Stdio", CallerLine::stdio, false},
                                           LineCase{"Socket", CallerLine::socket, true},
                                           LineCase{"Telnet", CallerLine::telnet_socket, true},
                                           LineCase{"Tcp", CallerLine::tcp, true}),
                         CaseName{});

} // namespace
