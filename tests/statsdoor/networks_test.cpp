/*
 * Checks how a board's NETWORKS.DAT becomes the coloured network lines the door shows, from the
 * file name through the record count to the text of one line. The helpers build records byte by
 * byte and the line expected for each, so one numbering ties input to result. Whole-file tests
 * write records to the scratch directory, run read_network_list through the fixture and look at
 * the returned lines and at STATDAT.NET, which ends up empty in the working directory.
 */
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/statsdoor/networks.h"
#include "support/door_test.h"
#include "support/raised_error.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// A record as a board writes it: name bytes at offset 1, node at 86-87.
std::string network_record(const std::string& name_bytes, unsigned node, char filler = '\0')
{
    // The filler covers the bytes that hold neither name nor node. The replace below swaps equal
    // lengths, so the record keeps RECORD_SIZE bytes.
    std::string record(RECORD_SIZE, filler);
    record.replace(1, name_bytes.size(), name_bytes);
    // Low byte first: node 1234 is 0x04D2, so 0xD2 goes to offset 86 and 0x04 to 87. Nodes above
    // 65535 would not fit the two bytes.
    record[86] = static_cast<char>(node & 0xFF);
    record[87] = static_cast<char>(node >> 8);
    return record;
}

std::string blank_padded(const std::string& name)
{
    // The name must have at most 15 characters: the subtraction is unsigned and would wrap to a
    // huge count for a longer one.
    return name + std::string(15 - name.size(), ' ');
}

std::string records(int count)
{
    std::string bytes;
    for (int n = 1; n <= count; ++n)
        bytes += network_record(blank_padded("NET" + std::to_string(n)), static_cast<unsigned>(n));
    return bytes;
}

// The line of record n of records().
std::string numbered_line(std::size_t n)
{
    // The literal is split after \x03 because a hex escape takes in each hex digit that follows,
    // so the 9 or the 2 would become part of it.
    return "\x03"
           "9" +
           blank_padded("NET" + std::to_string(n)) +
           "\x03"
           "2 @" +
           std::to_string(n);
}

class NetworksTest : public DoorTest {
protected:
    NetworkLines read_list(const std::string& data_directory = "")
    {
        NetworkLines lines;
        read_network_list(data_directory, lines);
        return lines;
    }
};

TEST_F(NetworksTest, ADataDirectoryWithoutItsSeparatorGetsOne)
{
    // A backslash at the end counts as a separator too, but a missing one is added as a slash,
    // even after a DOS path. The empty directory gets none, which keeps the name relative, and a
    // single blank is a directory name like any other.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"", "NETWORKS.DAT"},
        {"/opt/wwiv/data", "/opt/wwiv/data/NETWORKS.DAT"},
        {"/opt/wwiv/data/", "/opt/wwiv/data/NETWORKS.DAT"},
        {"data", "data/NETWORKS.DAT"},
        {"C:\\WWIV\\DATA\\", "C:\\WWIV\\DATA\\NETWORKS.DAT"},
        {"C:\\WWIV\\DATA", "C:\\WWIV\\DATA/NETWORKS.DAT"},
        {" ", " /NETWORKS.DAT"},
    };
    for (const auto& [directory, name] : names)
        EXPECT_EQ(networks_file_name(directory), name) << directory;

    // The file on disk has a lower-case name although networks_file_name gives capitals, so this
    // also needs the lookup to ignore case. Index 1 is the second record.
    std::filesystem::create_directory("data");
    write_file("data/networks.dat", records(2));
    EXPECT_EQ(read_list((scratch.path() / "data").string())[1], numbered_line(2));
}

TEST_F(NetworksTest, OnlyWholeRecordsCount)
{
    // The count is the length divided by 100, rounded down. The halves matter: 150 and 350 bytes
    // would give 2 and 4 if rounded to nearest, not 1 and 3.
    const std::vector<std::pair<std::int64_t, std::size_t>> counts = {
        {0, 0},   {50, 0},  {99, 0},  {100, 1}, {150, 1},  {199, 1},
        {249, 2}, {250, 2}, {350, 3}, {900, 9}, {1050, 10}};
    for (const auto& [length, count] : counts)
        EXPECT_EQ(network_record_count(length), count) << length;
}

TEST_F(NetworksTest, NameAndNodeRules)
{
    struct Case {
        std::string name_bytes;
        unsigned node;
        std::string line;
    };
    // Names with a NUL inside are built with an explicit length of 15, since a plain literal would
    // stop at the first NUL and drop the left-over bytes under test. Nodes 40000 and 65535 have
    // the top bit set and would come out negative if read as signed 16-bit numbers.
    const std::vector<Case> cases = {
        {blank_padded("WWIVnet"), 1234,
         "\x03"
         "9WWIVnet        \x03"
         "2 @1234"},
        {"FIFTEEN_LETTERS", 1,
         "\x03"
         "9FIFTEEN_LETTERS\x03"
         "2 @1"},
        // The name ends at its first NUL, then loses its trailing blanks.
        {std::string("ABC\0\0\0\0\0\0\0\0\0\0\0\0", 15), 7,
         "\x03"
         "9ABC            \x03"
         "2 @7"},
        {std::string("AB \0OLD NAME\0\0\0", 15), 8,
         "\x03"
         "9AB             \x03"
         "2 @8"},
        {std::string("\0LEFT OVER\0\0\0\0\0", 15), 9,
         "\x03"
         "9               \x03"
         "2 @9"},
        {std::string("FOURTEEN_CHARS\0", 15), 10,
         "\x03"
         "9FOURTEEN_CHARS \x03"
         "2 @10"},
        {blank_padded(" lead  in"), 0,
         "\x03"
         "9 lead  in      \x03"
         "2 @0"},
        {blank_padded("HIGH"), 40000,
         "\x03"
         "9HIGH           \x03"
         "2 @40000"},
        {blank_padded(""), 65535,
         "\x03"
         "9               \x03"
         "2 @65535"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(network_line(network_record(c.name_bytes, c.node)), c.line) << c.name_bytes;
    // A Ctrl-Z in a name is a byte like any other.
    EXPECT_EQ(network_line(network_record(blank_padded("A\x1A"
                                                       "B"),
                                          2)),
              "\x03"
              "9A\x1A"
              "B            \x03"
              "2 @2");
}

TEST_F(NetworksTest, ShowsTheFirstSevenAndReadsEveryRecord)
{
    std::filesystem::create_directory("data");
    write_file("data/NETWORKS.DAT", records(9));
    // The old content shows that an existing STATDAT.NET is emptied, not kept. It lies in the
    // working directory although the records come from data/.
    write_file("STATDAT.NET", "left from before");
    const NetworkLines lines = read_list("data/");
    for (std::size_t i = 0; i < MAX_SHOWN_NETWORKS; ++i)
        EXPECT_EQ(lines[i], numbered_line(i + 1));
    EXPECT_EQ(read_file("STATDAT.NET"), "");
    EXPECT_TRUE(std::filesystem::exists("STATDAT.NET"));
    EXPECT_EQ(files_open_count(), 0);
}

TEST_F(NetworksTest, AnEmptyFileGivesNoLines)
{
    write_file("NETWORKS.DAT", "");
    const NetworkLines lines = read_list();
    for (const std::string& line : lines)
        EXPECT_EQ(line, "");
    EXPECT_TRUE(std::filesystem::exists("STATDAT.NET"));
}

// Rounding 150 bytes up to two records used to read past the end.
TEST_F(NetworksTest, ATrailingPartialRecordIsIgnored)
{
    // The tail is made of x rather than NULs, so a partial record taken for a fourth one would put
    // visible text in lines[3].
    for (int extra : {49, 50, 51, 99}) {
        write_file("NETWORKS.DAT", records(3) + std::string(static_cast<std::size_t>(extra), 'x'));
        const NetworkLines lines = read_list();
        EXPECT_EQ(lines[2], numbered_line(3)) << extra;
        EXPECT_EQ(lines[3], "") << extra;
    }
}

TEST_F(NetworksTest, AMissingFileFailsBeforeStatdatIsCreated)
{
    // The input has to be opened before STATDAT.NET is created, or a failed run would leave an
    // empty file behind.
    EXPECT_EQ(raised_error_number([this] { read_list("data/"); }), ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists("STATDAT.NET"));
}

TEST_F(NetworksTest, BoardsOnLinuxWriteLowerCaseNames)
{
    write_file("networks.dat", records(1));
    write_file("statdat.net", "old");
    const NetworkLines lines = read_list();
    EXPECT_EQ(lines[0], numbered_line(1));
    EXPECT_EQ(read_file("statdat.net"), "");
    // The existing lower-case file is the one emptied; a second file in capitals must not appear
    // beside it.
    EXPECT_FALSE(std::filesystem::exists("STATDAT.NET"));
}

} // namespace
