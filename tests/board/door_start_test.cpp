// The door started as a board starts it, and ended with all it started.
#include "board/board_side.h"
#include "support/case_names.h"
#include "support/door_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <unistd.h>

namespace kestrel {
namespace {

using kestrel::PrintTo;

namespace fs = std::filesystem;

// Runs the script through sh, so a test can state in one line what its door does. With no
// directory given, relative names in the script land in the scratch folder: `> child` is read back
// as scratch.path() / "child".
DoorChild shell_door(const std::string& script, std::optional<fs::path> directory = {})
{
    return start_door({{"sh", "-c", script}, door_environment({}), std::move(directory), {}});
}

// Polls every 5 ms and takes the output on each round, because a program that writes much can
// block until somebody reads; waiting for the end alone might then never finish.
int wait_for_end(DoorChild& door)
{
    while (!door_ended(door)) {
        while (read_door_output(door)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // What the door wrote between the last read and its end is still to be fetched, before the
    // door is reaped.
    while (read_door_output(door)) {
    }
    reap_door(door);
    return door.status;
}

// Ended: no longer there, or a zombie whoever its parent is now.
bool gone_within_a_second(pid_t pid)
{
    const fs::path stat = "/proc/" + std::to_string(pid) + "/stat";
    // 100 tries with 10 ms between them make the second.
    for (int tries = 0; tries < 100; ++tries) {
        std::error_code missing;
        const std::string text = fs::exists(stat, missing) ? read_file(stat) : "";
        // The name in /proc/PID/stat may itself hold blanks and brackets, so the last ')' is
        // sought. In "4711 (sleep) Z 1" the state stands two characters behind it.
        const std::size_t name_end = text.rfind(')');
        if (text.empty() || (name_end != std::string::npos && text.substr(name_end + 2, 1) == "Z"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The sleep would outlive its shell by a minute, so being gone within a second means that the
// door's end took it along.
TEST(DoorStartTest, WhatTheDoorLeftRunningEndsWithIt)
{
    ScratchDir scratch;
    DoorChild door = shell_door("sleep 60 & echo $! > child; exit 3");
    EXPECT_EQ(wait_for_end(door), 3);
    const pid_t child = std::stoi(read_file(scratch.path() / "child"));
    EXPECT_TRUE(gone_within_a_second(child));
}

// The shell answers HUP with status 9, while the sleep has no trap and dies of the signal. The
// script ends in `wait` because a shell runs a trap only once its foreground command is over.
TEST(DoorStartTest, SignalReachesTheWholeGroup)
{
    ScratchDir scratch;
    DoorChild door = shell_door("trap 'exit 9' HUP; sleep 60 & echo $! > child; wait");
    // The redirection creates the file before echo fills it, so existence alone is not enough. A
    // written number also shows that the trap, set earlier in the script, is in place.
    while (!fs::exists(scratch.path() / "child") || read_file(scratch.path() / "child").empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const pid_t child = std::stoi(read_file(scratch.path() / "child"));
    signal_door(door, SIGHUP);
    EXPECT_EQ(wait_for_end(door), 9);
    EXPECT_TRUE(gone_within_a_second(child));
}

TEST(DoorStartTest, RunsInTheFolderItIsGivenAndSaysWhyItDidNot)
{
    ScratchDir scratch;
    fs::create_directory("door");
    DoorChild door = shell_door("pwd", scratch.path() / "door");
    EXPECT_EQ(wait_for_end(door), 0);
    EXPECT_EQ(door.output_text, (scratch.path() / "door").string() + "\n");

    // A door that cannot be started leaves its reason in failure, so there is no end to wait for.
    DoorChild missing_folder = shell_door("true", scratch.path() / "none");
    EXPECT_EQ(missing_folder.failure, "cannot run in " + (scratch.path() / "none").string() +
                                          ": No such file or directory");
    DoorChild missing_program =
        start_door({{"kestrel-no-such-door"}, door_environment({}), std::nullopt, {}});
    EXPECT_EQ(missing_program.failure, "kestrel-no-such-door: No such file or directory");
}

TEST(DoorStartTest, TheDoorsOwnOutputIsKeptToItsLastPart)
{
    DoorChild door = shell_door("head -c 1000000 /dev/zero | tr '\\0' x; echo END");
    EXPECT_EQ(wait_for_end(door), 0);
    EXPECT_LE(door.output_text.size(), 2 * DOOR_OUTPUT_KEPT);
    // One million x and the four bytes of "END\n" make 1000004: what is dropped and what is kept
    // must add up to all that was written.
    EXPECT_EQ(door.output_left_out + door.output_text.size(), 1000004U);
    EXPECT_EQ(door.output_text.substr(door.output_text.size() - 4), "END\n");
    EXPECT_EQ(door_output_report(door).rfind("[" + std::to_string(door.output_left_out) +
                                                 " bytes of the door's output before this",
                                             0),
              0U);
}

// An empty line stands for a door that gets no --line argument.
struct ArgumentsCase {
    std::string name;
    std::vector<std::string> command;
    std::string line;
    std::vector<std::string> expected;
};

// The drop file's path is appended unless an argument already names it by {drop}, and --line comes
// last. The first word is never filled in and does not count as naming the file: {"{drop}"} still
// gets "/n/chain.txt" behind it.
const ArgumentsCase ARGUMENTS_CASES[] = {
    {"DropFileAppended", {"door", "-x"}, "", {"door", "-x", "/n/chain.txt"}},
    {"LineLast", {"door"}, "fd:3", {"door", "/n/chain.txt", "--line=fd:3"}},
    {"Placeholders",
     {"door", "--drop={drop}", "{node}/log:{node}"},
     "stdio",
     {"door", "--drop=/n/chain.txt", "/n/log:/n", "--line=stdio"}},
    {"ProgramNameLeftAlone", {"{drop}"}, "", {"{drop}", "/n/chain.txt"}},
};

class DoorArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(DoorArgumentsTest, AreFilledInAsABoardFillsThem)
{
    const ArgumentsCase& c = GetParam();
    EXPECT_EQ(door_arguments(c.command, "/n/chain.txt", "/n", c.line), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Commands, DoorArgumentsTest, ::testing::ValuesIn(ARGUMENTS_CASES),
                         CaseName{});

} // namespace
} // namespace kestrel
