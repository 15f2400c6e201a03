// Many nodes of one board at once, each on its own line: every caller sees
// his own record, and the files the nodes share stay whole.
#include "support/board_node.h"
#include "support/door_process.h"
#include "support/door_test.h"
#include "support/drop_files.h"
#include "support/stats_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

using Doors = std::vector<std::unique_ptr<DoorProcess>>;

// Node n's caller: his own number, handle and name.
std::vector<std::string> caller_of_node(int node)
{
    std::vector<std::string> lines = sample_chain_lines();
    lines[0] = std::to_string(100 + node);
    lines[1] = "CALLER OF NODE " + std::to_string(node);
    lines[2] = "Real Name " + std::to_string(node);
    return lines;
}

// The Handle row of what a caller received, to say whose page it was.
std::string handle_shown(const std::string& received)
{
    const std::size_t handle = received.find("Handle");
    return handle == std::string::npos ? "no page: " + received.substr(0, 40)
                                       : received.substr(handle, 60);
}

class BusyBoardTest : public ::testing::Test {
protected:
    const std::filesystem::path& node() const { return scratch.path(); }

    // A door in the one node directory with its own snapshot file.
    std::unique_ptr<DoorProcess> start_door(const std::string& snapshot_name,
                                            const std::string& instance = "") const
    {
        DoorRunOptions run;
        run.binary = KESTREL_BINARY;
        run.node_directory = node();
        run.console = false;
        run.snapshot_name = snapshot_name;
        if (!instance.empty())
            run.environment = {{"WWIV_INSTANCE", instance}};
        return std::make_unique<DoorProcess>(run);
    }

    // Types a key for every door that reached its prompt; each must end well.
    static void end_all(const Doors& doors)
    {
        for (const auto& door : doors)
            door->send_caller("x");
        for (const auto& door : doors)
            EXPECT_EQ(door->wait_exit(), 0) << door->output();
    }

    std::set<std::string> node_listing() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(node()))
            names.insert(entry.path().filename().string());
        return names;
    }

    ScratchDir scratch;
};

// Nine instances of one node directory started together, round after round:
// each copies its CHAIN.nnn over the one CHAIN.TXT while the others read.
TEST_F(BusyBoardTest, NineInstancesStartedTogetherEachShowTheirOwnCaller)
{
    constexpr int ROUNDS = 20;
    write_page_node_files(node());
    std::set<std::string> copies;
    for (int n = 2; n <= 10; ++n) {
        const std::string suffix = n < 10 ? "00" + std::to_string(n) : "010";
        write_file(node() / ("CHAIN." + suffix), crlf_lines(caller_of_node(n)));
        copies.insert(crlf_lines(caller_of_node(n)));
    }
    const std::set<std::string> files_before = node_listing();
    for (int round = 1; round <= ROUNDS; ++round) {
        Doors doors;
        for (int n = 2; n <= 10; ++n)
            doors.push_back(start_door("snapshot." + std::to_string(n), std::to_string(n)));
        for (int n = 2; n <= 10; ++n) {
            DoorProcess& door = *doors[static_cast<std::size_t>(n - 2)];
            const bool prompted = door.wait_for_caller(PAGE_PROMPT_END);
            if (!prompted ||
                door.caller_received() != expected_page(caller_of_node(n), std::to_string(n)))
                ADD_FAILURE() << "round " << round << ", node " << n << ": "
                              << handle_shown(door.caller_received()) << "\n"
                              << door.output();
        }
        end_all(doors);
        for (int n = 2; n <= 10; ++n) {
            const Snapshot snapshot = read_snapshot(node() / ("snapshot." + std::to_string(n)));
            const std::string handle_row =
                " CALLER OF NODE " + std::to_string(n) + " #" + std::to_string(100 + n);
            EXPECT_EQ(snapshot.text_at(6, 19, static_cast<int>(handle_row.size())), handle_row)
                << "round " << round;
            const std::string title = n < 10 ? "Node (00" + std::to_string(n) + ")" : "Node (010)";
            EXPECT_NE(snapshot.row_text(25).find(title), std::string::npos) << "round " << round;
        }
        // CHAIN.TXT is always one node's whole copy, and no temporary stays.
        EXPECT_EQ(copies.count(read_file(node() / "CHAIN.TXT")), 1u) << "round " << round;
        std::set<std::string> files_after = files_before;
        for (const char* made : {"CHAIN.TXT", "STATDAT.NET"})
            files_after.insert(made);
        for (int n = 2; n <= 10; ++n)
            files_after.insert("snapshot." + std::to_string(n));
        EXPECT_EQ(node_listing(), files_after) << "round " << round;
    }
}

// Several dozen doors on their own lines in one directory, started at once:
// all create STATDAT.NET at the same moment, all write snapshots beside each
// other, and every caller gets the exact page.
TEST_F(BusyBoardTest, SeveralDozenDoorsAtOnceEachGetTheExactPage)
{
    constexpr int DOORS = 40;
    write_page_node_files(node());
    write_file(node() / "CHAIN.TXT", crlf_lines(sample_chain_lines()));
    const std::string page = expected_page(sample_chain_lines(), "");
    Doors doors;
    for (int i = 0; i < DOORS; ++i)
        doors.push_back(start_door("snapshot." + std::to_string(i)));
    for (int i = 0; i < DOORS; ++i) {
        DoorProcess& door = *doors[static_cast<std::size_t>(i)];
        EXPECT_TRUE(door.wait_for_caller(PAGE_PROMPT_END)) << "door " << i << ": " << door.output();
        EXPECT_EQ(door.caller_received(), page) << "door " << i;
    }
    end_all(doors);
    const Snapshot first = read_snapshot(node() / "snapshot.0");
    EXPECT_EQ(first.text_at(6, 19, 10), " NIGHTHAWK");
    for (int i = 1; i < DOORS; ++i) {
        const Snapshot snapshot = read_snapshot(node() / ("snapshot." + std::to_string(i)));
        EXPECT_EQ(snapshot.rows, first.rows) << "door " << i;
        EXPECT_EQ(snapshot.attributes, first.attributes) << "door " << i;
    }
    EXPECT_EQ(std::filesystem::file_size(node() / "STATDAT.NET"), 0u);
    EXPECT_FALSE(std::filesystem::exists(node() / "DEBUG.MUL"));
}

// Nodes failing at once all append to one DEBUG.MUL: every line whole, one
// from each node.
TEST_F(BusyBoardTest, NodesLoggingAtOnceLeaveOneWholeLineEach)
{
    constexpr int FIRST = 11;
    constexpr int LAST = 50;
    std::vector<std::string> lines = sample_chain_lines();
    lines[19] = "600"; // a rate no port takes
    lines[30] = "600";
    for (int n = FIRST; n <= LAST; ++n)
        write_file(node() / ("CHAIN." + std::to_string(n)), crlf_lines(lines));
    Doors doors;
    for (int n = FIRST; n <= LAST; ++n)
        doors.push_back(start_door("snapshot." + std::to_string(n), std::to_string(n)));
    for (const auto& door : doors) {
        EXPECT_EQ(door->wait_exit(), 0) << door->output();
        EXPECT_EQ(door->caller_received(), "");
    }
    const std::regex whole_line("Invalid Baudrate Error!  KESTREL 3\\.00 Node \\((\\d\\d)\\) Date >"
                                "\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d");
    std::istringstream log(read_file(node() / "DEBUG.MUL"));
    std::multiset<int> logged;
    for (std::string line; std::getline(log, line, '\n');) {
        std::smatch match;
        const bool crlf = !line.empty() && line.back() == '\r';
        const std::string text = crlf ? line.substr(0, line.size() - 1) : line;
        if (!crlf || !std::regex_match(text, match, whole_line)) {
            ADD_FAILURE() << "torn line: " << line;
            continue;
        }
        logged.insert(std::stoi(match[1]));
    }
    std::multiset<int> every_node;
    for (int n = FIRST; n <= LAST; ++n)
        every_node.insert(n);
    EXPECT_EQ(logged, every_node);
}

} // namespace
