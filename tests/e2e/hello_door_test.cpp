// The example door as a door author builds it, run end to end as boards run
// it. KESTREL_HELLO_DOOR names a hello_door built outside the tree against
// the installed library (make check sets it); otherwise the tree's own.
#include "support/board_node.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace kestrel;

namespace {

namespace fs = std::filesystem;

const fs::path EXAMPLES = fs::path(KESTREL_SOURCE_DIR) / "examples";
const std::string QUESTION = "What should we call you?";
const std::string ANSWER = "Pleased to meet you, Nighthawk!";

fs::path hello_door_binary()
{
    return example_door_binary("KESTREL_HELLO_DOOR", HELLO_DOOR_BINARY);
}

bool snapshot_shows(const Snapshot& snapshot, const std::string& text)
{
    for (int row = 1; row <= 24; ++row) {
        if (snapshot.row_text(row).find(text) != std::string::npos)
            return true;
    }
    return false;
}

class HelloDoorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(EXAMPLES / "welcome.ans", door_directory() / "welcome.ans");
    }

    const fs::path& door_directory() const { return scratch.path(); }

    DoorRunOptions options(CallerLine caller_line, std::vector<std::string> arguments) const
    {
        DoorRunOptions run;
        run.binary = hello_door_binary();
        run.node_directory = door_directory();
        run.arguments = std::move(arguments);
        run.line_variable.clear();
        run.caller_line = caller_line;
        run.console = false;
        run.console_variable = false;
        return run;
    }

    // The caller (or the sysop, in a local run) answers the question and
    // the key prompt; the door ends as it should.
    static void answer_and_end(DoorProcess& door)
    {
        ASSERT_TRUE(door.wait_for_caller(QUESTION)) << door.caller_received();
        door.send_caller("nighthawk\r");
        ASSERT_TRUE(door.wait_for_caller("Nighthawk!")) << door.caller_received();
        door.send_caller("x");
        EXPECT_EQ(door.wait_exit(), 0) << door.output();
        EXPECT_TRUE(snapshot_shows(read_snapshot(door.snapshot_path()), ANSWER));
        EXPECT_FALSE(fs::exists(door.snapshot_path().parent_path() / "DEBUG.MUL"));
    }

    ScratchDir scratch;
};

// Connection rate 0: the sysop at the keyboard of standard input/output.
TEST_F(HelloDoorTest, RunsLocallyOnTheSysopsTerminal)
{
    fs::copy_file(EXAMPLES / "node" / "CHAIN.TXT", door_directory() / "CHAIN.TXT");
    DoorProcess door(options(CallerLine::stdio, {"CHAIN.TXT"}));
    answer_and_end(door);
    // The sysop's terminal shows the mirror: the status line with the title.
    EXPECT_NE(door.caller_received().find("HELLO DOOR"), std::string::npos);
}

// A caller whose terminal sends DEL for Backspace and escape sequences for
// its cursor and function keys, on COM2.
TEST_F(HelloDoorTest, TheCallersBackspaceAndCursorKeysEditTheName)
{
    write_file(door_directory() / "CHAIN.TXT", crlf_lines(sample_chain_lines()));
    DoorRunOptions run = options(CallerLine::named_device, {"CHAIN.TXT"});
    run.line_variable = "KESTREL_COM2";
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller(QUESTION)) << door.output();
    // m a r, Left, Left, x, DEL, a, F1, Home (Linux console), Enter.
    door.send_caller("mar\x1b[D\x1b[Dx\x7f"
                     "a\x1bOP\x1b[1~\r");
    ASSERT_TRUE(door.wait_for_caller("Pleased to meet you, Mara!")) << door.caller_received();
    EXPECT_EQ(door.caller_received().find("[D"), std::string::npos);
    EXPECT_NE(door.caller_received().find("x\b \ba"), std::string::npos);

    // A lone ESC is a key of its own once its 50 ms are over.
    door.send_caller("\x1b");
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
    const double seconds = seconds_since(sent);
    RecordProperty("seconds_from_esc_to_end", std::to_string(seconds));
    EXPECT_LT(seconds, 3.0) << "the door ended " << seconds << " s after the ESC";
}

// A telnet client's Enter is CR NUL or CR LF, and a board that takes telnet
// off before the door (WWIV 5's stdio chains) passes it through: on every
// line it is one Enter, the name's, and the key prompt after it still waits.
TEST_F(HelloDoorTest, EveryKindOfEnterIsOneKeyOnEveryLine)
{
    write_file(door_directory() / "CHAIN.TXT", crlf_lines(sample_chain_lines()));
    const std::pair<const char*, CallerLine> lines[] = {
        {"stdio", CallerLine::stdio},
        {"pty device", CallerLine::named_device},
        {"fd:N", CallerLine::socket},
        {"telnet:N", CallerLine::telnet_socket},
    };
    struct Enter {
        const char* name;
        std::string bytes;
        std::string later; // sent once the answer shows: a read of its own
    };
    const Enter enters[] = {
        {"CR", "\r", ""},
        {"CR NUL", std::string("\r\0", 2), ""},
        {"CR LF", "\r\n", ""},
        {"CR, then NUL in a later read", "\r", std::string(1, '\0')},
    };
    for (const auto& [line_name, line] : lines) {
        for (const Enter& enter : enters) {
            SCOPED_TRACE(std::string(line_name) + ", " + enter.name);
            DoorRunOptions run = options(line, {"CHAIN.TXT"});
            run.line_variable = "KESTREL_LINE";
            DoorProcess door(run);
            ASSERT_TRUE(door.wait_for_caller(QUESTION)) << door.caller_received();
            door.send_caller("nighthawk" + enter.bytes);
            ASSERT_TRUE(door.wait_for_caller(ANSWER)) << door.caller_received();
            if (!enter.later.empty())
                door.send_caller(enter.later);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_TRUE(door.running()) << "the Enter's second byte answered the prompt";
            door.send_caller("x");
            EXPECT_EQ(door.wait_exit(), 0) << door.output();
        }
    }
}

// WWIV 5: the door in a directory of its own, chain.txt named by its path in
// the node's temp directory, the caller on standard input/output.
TEST_F(HelloDoorTest, RunsUnderWwiv5WithChainTxtByPathAndTheCallerOnStdio)
{
    const fs::path temp = scratch.path() / "wwiv" / "e" / "1" / "temp";
    fs::create_directories(temp);
    std::string chain = read_file(EXAMPLES / "node" / "CHAIN.TXT");
    // A telnet caller at 38400 (lines 20 and 31) instead of the sysop.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < chain.size();) {
        const std::size_t end = chain.find("\r\n", start);
        lines.push_back(chain.substr(start, end - start));
        start = end + 2;
    }
    lines.at(19) = lines.at(30) = "38400";
    std::string wwiv5_chain;
    for (const std::string& line : lines)
        wwiv5_chain += line + "\n";
    write_file(temp / "chain.txt", wwiv5_chain);

    DoorRunOptions run = options(CallerLine::stdio, {(temp / "chain.txt").string()});
    run.line_variable = "KESTREL_LINE";
    DoorProcess door(run);
    answer_and_end(door);
    // The caller's terminal gets the door, not the sysop's mirror.
    EXPECT_EQ(door.caller_received().find("HELLO DOOR"), std::string::npos);
    EXPECT_EQ(read_file(temp / "chain.txt"), wwiv5_chain);
}

// A board that hands the caller over as a telnet socket and says so in
// DOOR32.SYS: the socket at the descriptor the file names, nothing in the
// environment.
TEST_F(HelloDoorTest, RunsOnTheTelnetSocketDoor32SysNames)
{
    const fs::path node = scratch.path() / "node 1";
    fs::create_directories(node);
    write_file(node / "door32.sys", "2\n" + std::to_string(CALLER_SOCKET_FD) +
                                        "\n38400\nTest BBS 1.0\n7\nMara Quill\nNIGHTHAWK\n"
                                        "255\n59\n1\n1\n");
    DoorRunOptions run = options(CallerLine::telnet_socket, {(node / "door32.sys").string()});
    run.socket_kind = StreamSockets::Kind::unix_pair;
    DoorProcess door(run);
    // The caller's client asks for the door to echo and to suppress go-ahead.
    door.send_caller(std::string("\xFF\xFD\x01\xFF\xFD\x03", 6));
    ASSERT_TRUE(door.wait_for_caller(std::string("\xFF\xFB\x01\xFF\xFB\x03", 6)))
        << door.caller_received();
    answer_and_end(door);
    // The sysop's status line: the handle of line 7, the rate of line 3.
    const std::string status = read_snapshot(door.snapshot_path()).row_text(25);
    EXPECT_EQ(status.rfind("NIGHTHAWK \u2502 38400 Baud", 0), 0u) << status;
}

// WWIV 5's door32.sys as the board writes it for a telnet caller: comm type
// 0, the socket it hands over on line 2 (4 there; the test's descriptor here).
TEST_F(HelloDoorTest, RunsOnTheSocketWwiv5sDoor32SysCallsLocal)
{
    std::string door32 = read_file(fs::path(KESTREL_SOURCE_DIR) / "tests" / "fixtures" /
                                   "dropfiles" / "wwiv5" / "door32.sys");
    ASSERT_EQ(door32.substr(0, 4), "0\n4\n");
    door32.replace(2, 1, std::to_string(CALLER_SOCKET_FD));
    write_file(door_directory() / "door32.sys", door32);
    DoorProcess door(options(CallerLine::telnet_socket, {"door32.sys"}));
    answer_and_end(door);
    const std::string status = read_snapshot(door.snapshot_path()).row_text(25);
    EXPECT_EQ(status.rfind("NIGHT OWL \u2502 38400 Baud", 0), 0u) << status;
}

// ENiGMA's io: socket, as the sysop guide sets it up: its own door32.sys
// (comm type 2, handle -1) and the port only as an argument.
TEST_F(HelloDoorTest, RunsOnTheLoopbackPortEnigmasSocketModeListensOn)
{
    fs::copy_file(fs::path(KESTREL_SOURCE_DIR) / "tests" / "fixtures" / "dropfiles" / "enigma" /
                      "door32.sys",
                  door_directory() / "door32.sys");
    DoorProcess door(options(CallerLine::tcp, {"door32.sys", "--line=tcp:127.0.0.1:{srvPort}"}));
    answer_and_end(door);
    EXPECT_TRUE(door.connected());
    const std::string status = read_snapshot(door.snapshot_path()).row_text(25);
    EXPECT_EQ(status.rfind("CallerOne \u2502 115200 Baud", 0), 0u) << status;
}

// ENiGMA's way: telnet with no handle, the caller on standard input/output
// and no line variable. Standard input/output are then the caller's, not the
// sysop's console.
TEST_F(HelloDoorTest, RunsOnStandardInputOutputWhenDoor32SysNamesNoHandle)
{
    write_file(door_directory() / "door32.sys",
               "2\r\n-1\r\n38400\r\nENiGMA 0.0.14\r\n3\r\nAlice Marsh\r\nMarshbird\r\n"
               "50\r\n120\r\n1\r\n2\r\n");
    DoorProcess door(options(CallerLine::stdio, {"door32.sys"}));
    answer_and_end(door);
    EXPECT_EQ(door.caller_received().find("HELLO DOOR"), std::string::npos);
    EXPECT_EQ(door.caller_received().find("\x1b[?25"), std::string::npos);
}

} // namespace

namespace {

// The line numbers of CHAIN.TXT the guide's recipe for a remote caller on
// the sample node sets, and the rate it sets them to.
std::pair<std::vector<int>, std::string> remote_caller_recipe()
{
    const std::string guide = read_file(fs::path(KESTREL_SOURCE_DIR) / "docs" / "door-authors.md");
    const std::size_t start = guide.find("To be a remote caller");
    const std::string recipe = guide.substr(start, guide.find("KESTREL_LINE", start) - start);
    std::vector<int> lines;
    const std::regex line_number("line (\\d+)");
    for (std::sregex_iterator found(recipe.begin(), recipe.end(), line_number), none; found != none;
         ++found)
        lines.push_back(std::stoi((*found)[1]));
    std::smatch rate;
    std::regex_search(recipe, rate, std::regex(" to (\\d+)"));
    return {lines, rate[1]};
}

// The door author's guide's recipe for being a remote caller on a copy of
// the sample node: followed as written, the door opens the line and its
// caller is asked the question (with line 31, the port rate, left at 0 the
// run was local while the status line showed 38400 baud).
TEST(HelloDoorRecipeTest, TheGuidesRemoteCallerOnTheSampleNodeIsRemote)
{
    const auto [lines, rate] = remote_caller_recipe();
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(rate, "38400");
    ScratchDir node;
    fs::copy(EXAMPLES / "node", node.path(), fs::copy_options::recursive);
    std::vector<std::string> chain;
    std::istringstream in(read_file(node.path() / "CHAIN.TXT"));
    for (std::string line; std::getline(in, line);)
        chain.push_back(line.substr(0, line.find('\r')));
    for (const int line : lines)
        chain.at(static_cast<std::size_t>(line - 1)) = rate;
    write_file(node.path() / "CHAIN.TXT", crlf_lines(chain));

    DoorRunOptions run;
    run.binary = hello_door_binary();
    run.node_directory = node.path();
    run.line_variable = "KESTREL_LINE";
    DoorProcess door(run);
    ASSERT_TRUE(door.wait_for_caller(QUESTION, 5)) << door.output();
    door.send_caller("Nighthawk\r");
    ASSERT_TRUE(door.wait_for_caller("Nighthawk!")) << door.caller_received();
    door.send_caller("x");
    EXPECT_EQ(door.wait_exit(), 0) << door.output();
}

} // namespace
