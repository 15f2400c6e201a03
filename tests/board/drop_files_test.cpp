// The drop files kestrel-run writes, line for line against the files the
// real boards wrote (tests/fixtures/dropfiles), line ends included: only the
// lines that hold this caller's own values may differ, and they must hold
// exactly those.
#include "board/board_side.h"
#include "support/case_names.h"
#include "support/door_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kestrel {
namespace {

using kestrel::PrintTo;

namespace fs = std::filesystem;

const fs::path REAL_FILES = fs::path(KESTREL_SOURCE_DIR) / "tests/fixtures/dropfiles";
// Serves only as text in the expected lines; nothing here creates the folder.
const fs::path NODE = "/srv/bbs/node1";

// One caller on one board, with the real file to compare against. A line that own_lines does not
// list has to equal the real one byte for byte, so a row must list each line in which its caller
// differs from the recorded one.
struct LayoutCase {
    std::string name;
    Board board;
    std::string real_file;
    BoardCaller caller;
    // The first two lines of door32.sys, comm type and handle: {"1", "3"} gives "1\r\n" and
    // "3\r\n". The other boards' rows leave it empty.
    Door32Line line;
    std::map<int, std::string> own_lines; // line number: what it must hold
};

// Each line with its line end.
std::vector<std::string> lines_with_ends(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        // A last line without a line end is kept as it is: "a\nb" gives "a\n" and "b", and an
        // empty text gives no lines. Joined again, the pieces are the whole text, so a wrong or
        // lacking line end shows up in the comparison.
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

const LayoutCase LAYOUTS[] = {
    // The caller's time in seconds, and the board's folders the node's.
    {"Wwiv5ChainTxt",
     Board::wwiv,
     "wwiv5/chain.txt",
     {"Zo Ravensworth", "NIGHT OWL", 10, true, 1},
     {},
     {{16, "     600.00\n"}, {17, "/srv/bbs/node1/gfiles\n"}, {18, "/srv/bbs/node1/data\n"}}},
    {"Wwiv5ChainTxtNodeTwoWithoutAnsi",
     Board::wwiv,
     "wwiv5/chain.txt",
     {"Zo Ravensworth", "NIGHT OWL", 10, false, 2},
     {},
     {{14, "0\n"},
      {16, "     600.00\n"},
      {17, "/srv/bbs/node1/gfiles\n"},
      {18, "/srv/bbs/node1/data\n"},
      {19, "inst-002.log\n"}}},
    {"EnigmaDoorSys",
     Board::door_sys,
     "enigma/DOOR.SYS",
     {"Caller One", "CallerOne", 256, true, 1},
     {},
     {}},
    {"EnigmaDoorSysNodeThreeWithoutAnsi",
     Board::door_sys,
     "enigma/DOOR.SYS",
     {"Caller One", "CallerOne", 256, false, 3},
     {},
     {{4, "3\r\n"}, {20, "NG\r\n"}}},
    // ENiGMA writes the handle for both names; a caller's name is first
    // and last name.
    {"EnigmaDorinfo1Def",
     Board::dorinfo,
     "enigma/DORINFO1.DEF",
     {"Caller One", "CallerOne", 546, true, 1},
     {},
     {{7, "CallerOne\r\n"}, {8, "CallerOne\r\n"}}},
    {"EnigmaDoor32Sys",
     Board::door32,
     "enigma/door32.sys",
     {"Caller One", "CallerOne", 546, true, 1},
     {"2", "-1"},
     {}},
    {"EnigmaDoor32SysOnASocketWithoutAnsi",
     Board::door32,
     "enigma/door32.sys",
     {"Caller One", "CallerOne", 546, false, 1},
     {"1", "3"},
     {{1, "1\r\n"}, {2, "3\r\n"}, {10, "0\r\n"}}},
    // What a door server knows of its board and caller, in each file.
    {"Wwiv5ChainTxtFromADoorServer",
     Board::wwiv,
     "wwiv5/chain.txt",
     {"Zo Ravensworth", "NIGHT OWL", 10, true, 1, 7, 30, 50, 9600, "Served Board", "Ann Sysop"},
     {},
     {{1, "7\n"},
      {10, "50\n"},
      {11, "30\n"},
      {16, "     600.00\n"},
      {17, "/srv/bbs/node1/gfiles\n"},
      {18, "/srv/bbs/node1/data\n"},
      {20, "9600\r\n"},
      {22, "Served Board\n"},
      {23, "Ann Sysop\n"},
      {31, "9600\n"}}},
    {"EnigmaDoorSysFromADoorServer",
     Board::door_sys,
     "enigma/DOOR.SYS",
     {"Caller One", "CallerOne", 256, true, 1, 7, 30, 50, 9600, "Served Board", "Ann Sysop"},
     {},
     {{2, "9600\r\n"}, {15, "30\r\n"}, {21, "50\r\n"}, {26, "7\r\n"}}},
    {"EnigmaDorinfo1DefFromADoorServer",
     Board::dorinfo,
     "enigma/DORINFO1.DEF",
     {"Caller One", "CallerOne", 546, true, 1, 7, 30, 50, 9600, "Served Board", "Ann Sysop"},
     {},
     {{1, "Served Board\r\n"},
      {2, "Ann\r\n"},
      {3, "Sysop\r\n"},
      {5, "9600\r\n"},
      {7, "CallerOne\r\n"},
      {8, "CallerOne\r\n"},
      {11, "30\r\n"}}},
    {"EnigmaDoor32SysFromADoorServer",
     Board::door32,
     "enigma/door32.sys",
     {"Caller One", "CallerOne", 546, true, 1, 7, 30, 50, 9600, "Served Board", "Ann Sysop"},
     {"2", "-1"},
     {{3, "9600\r\n"}, {4, "Served Board\r\n"}, {5, "7\r\n"}, {8, "30\r\n"}}},
};

class BoardDropFileTest : public ::testing::TestWithParam<LayoutCase> {};

// Compares line by line, so a failure names the line and not just the file.
TEST_P(BoardDropFileTest, IsTheRealBoardsFileWithTheCallersOwnValues)
{
    const LayoutCase& layout = GetParam();
    const DropFile written = board_drop_file(layout.board, layout.caller, NODE, layout.line);
    // The name counts with its case, door32.sys but DOOR.SYS, because on Linux these are different
    // files.
    EXPECT_EQ(written.name, fs::path(layout.real_file).filename().string());
    const std::vector<std::string> real = lines_with_ends(read_file(REAL_FILES / layout.real_file));
    const std::vector<std::string> lines = lines_with_ends(written.text);
    // Has to stop the test on a difference, since the loop below uses one index for both lists.
    ASSERT_EQ(lines.size(), real.size());
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        const auto own = layout.own_lines.find(static_cast<int>(number));
        EXPECT_EQ(lines[number - 1], own == layout.own_lines.end() ? real[number - 1] : own->second)
            << "line " << number;
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardDropFileTest, ::testing::ValuesIn(LAYOUTS), CaseName{});

} // namespace
} // namespace kestrel
