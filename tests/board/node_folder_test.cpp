// The node folder a board writes into: never through a link, never over what
// was there, and at the end only what it wrote is taken away.
#include "board/board_side.h"
#include "support/case_names.h"
#include "support/door_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <unistd.h>

namespace kestrel {
namespace {

using kestrel::PrintTo;

namespace fs = std::filesystem;

// Only names the two folders. Each test creates those it needs, so that open_node_folder can meet
// a folder that is absent, one that exists and one that is a link.
class NodeFolderTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path node() const { return scratch.path() / "node1"; }
    fs::path outside() const { return scratch.path() / "outside"; }
};

// One thing standing in the node folder where the board wants to write.
struct HostileCase {
    std::string name;
    // Runs once both folders exist and outside/victim is written, so a link to the victim leads to
    // a real file.
    std::function<void(const fs::path& node, const fs::path& outside)> plant;
    std::string refused;           // the path the refusal names, from the node folder
    std::vector<std::string> kept; // what was there, left as it was
};

const HostileCase HOSTILE_CASES[] = {
    {"DropFileALinkOut",
     [](const fs::path& node, const fs::path& outside) {
         fs::create_symlink(outside / "victim", node / "chain.txt");
     },
     "chain.txt",
     {"chain.txt"}},
    {"DropFileThereAlready",
     [](const fs::path& node, const fs::path&) { write_file(node / "chain.txt", "theirs"); },
     "chain.txt",
     {"chain.txt"}},
    {"DataFolderALinkOut",
     [](const fs::path& node, const fs::path& outside) {
         // Followed, this link would put NETWORKS.DAT into the outside folder without touching the
         // victim.
         fs::create_directory_symlink(outside, node / "data");
     },
     "data",
     {"data"}},
    {"NetworksThereAlready",
     [](const fs::path& node, const fs::path&) {
         fs::create_directory(node / "data");
         write_file(node / "data/NETWORKS.DAT", "theirs");
     },
     "data/NETWORKS.DAT",
     {"data/NETWORKS.DAT"}},
    {"NetworksALinkOut",
     [](const fs::path& node, const fs::path& outside) {
         fs::create_directory(node / "data");
         fs::create_symlink(outside / "victim", node / "data/NETWORKS.DAT");
     },
     "data/NETWORKS.DAT",
     {"data/NETWORKS.DAT"}},
};

// NodeFolderTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class HostileNodeFolder : public NodeFolderTest,
                          public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileNodeFolder, IsRefusedAndNothingOfItsOwnIsTouched)
{
    const HostileCase& c = GetParam();
    fs::create_directories(node());
    fs::create_directories(outside());
    write_file(outside() / "victim", "outside");
    c.plant(node(), outside());

    NodeFolder folder = open_node_folder(node());
    try {
        // The last argument is the text for data/NETWORKS.DAT. Even an empty one must be refused
        // when something stands in that place.
        write_board_files(folder, Board::wwiv, {}, {}, "");
        FAIL() << "written";
    } catch (const BoardRefusal& refusal) {
        // Tests for a prefix. The ": " behind the path keeps a refusal of data/NETWORKS.DAT from
        // passing for one of data.
        EXPECT_EQ(std::string(refusal.what()).rfind((node() / c.refused).string() + ": ", 0), 0U)
            << refusal.what();
    }
    // The write broke off part way, so clearing must know what was written up to then and leave
    // the planted entry alone.
    clear_node_folder(folder);

    EXPECT_EQ(read_file(outside() / "victim"), "outside");
    EXPECT_EQ(fs::directory_iterator(outside())->path().filename(), "victim");
    // symlink_status looks at the link itself; plain exists would follow it and say nothing about
    // the link.
    for (const std::string& kept : c.kept)
        EXPECT_TRUE(fs::exists(fs::symlink_status(node() / kept))) << kept;
    // When chain.txt is not the planted entry, one still lying there could only be the board's
    // own.
    if (c.refused != "chain.txt") {
        EXPECT_FALSE(fs::exists(node() / "chain.txt")) << "its own drop file stays";
    }
}

INSTANTIATE_TEST_SUITE_P(Plants, HostileNodeFolder, ::testing::ValuesIn(HOSTILE_CASES), CaseName{});

// Here the node folder itself is the link, so opening it must already fail, with nothing made
// behind it.
TEST_F(NodeFolderTest, ANodeFolderThatIsALinkIsRefused)
{
    fs::create_directories(outside());
    fs::create_directory_symlink(outside(), node());
    try {
        open_node_folder(node());
        FAIL() << "opened";
    } catch (const BoardRefusal& refusal) {
        EXPECT_NE(std::string(refusal.what()).find("symbolic link"), std::string::npos)
            << refusal.what();
    }
    EXPECT_TRUE(fs::is_empty(outside()));
}

// Clearing depends on who made the folder: one that open_node_folder created goes with its data
// folder, while one found there loses just the two files written into it.
TEST_F(NodeFolderTest, AFolderMadeGoesWholeAndAnExistingOneKeepsItsOwnFiles)
{
    NodeFolder made = open_node_folder(node());
    write_board_files(made, Board::wwiv, {}, {}, "NET");
    EXPECT_EQ(made.drop_file, node() / "chain.txt");
    EXPECT_EQ(read_file(node() / "data/NETWORKS.DAT"), "NET");
    clear_node_folder(made);
    EXPECT_FALSE(fs::exists(node()));

    fs::create_directories(node() / "data");
    write_file(node() / "data/door.dat", "the door's");
    NodeFolder existing = open_node_folder(node());
    write_board_files(existing, Board::wwiv, {}, {}, "");
    clear_node_folder(existing);
    EXPECT_EQ(read_file(node() / "data/door.dat"), "the door's");
    EXPECT_FALSE(fs::exists(node() / "chain.txt"));
    EXPECT_FALSE(fs::exists(node() / "data/NETWORKS.DAT"));
}

TEST_F(NodeFolderTest, AFilePutInPlaceOfOneItWroteIsNotTakenAway)
{
    NodeFolder folder = open_node_folder(node());
    write_board_files(folder, Board::door32, {}, {}, "");
    write_file(scratch.path() / "new", "someone else's");
    // The rename puts another file under the same path, so clearing by name alone would delete
    // what the board never wrote.
    fs::rename(scratch.path() / "new", folder.drop_file);
    clear_node_folder(folder);
    EXPECT_EQ(read_file(node() / "door32.sys"), "someone else's");
}

// Without a given node folder the board uses a scratch folder of its own, and that goes with files
// it did not write, such as door.log. The link in it must be removed as a link: followed, it would
// take outside/kept along.
TEST_F(NodeFolderTest, AScratchFolderGoesWithWhatTheDoorLeftInIt)
{
    NodeFolder folder = open_node_folder(std::nullopt);
    write_board_files(folder, Board::dorinfo, {}, {}, "");
    fs::create_directories(outside());
    write_file(folder.directory / "door.log", "left");
    fs::create_directory_symlink(outside(), folder.directory / "link");
    write_file(outside() / "kept", "kept");
    clear_node_folder(folder);
    EXPECT_FALSE(fs::exists(folder.directory));
    EXPECT_EQ(read_file(outside() / "kept"), "kept");
}

} // namespace
} // namespace kestrel
