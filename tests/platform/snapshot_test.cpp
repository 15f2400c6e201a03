/*
 * Checks the text snapshot of the local screen and how it is written to disk. The snapshot is
 * three header lines, 25 rows of UTF-8 text and 25 rows of hex attributes, each ended by LF. A
 * dump puts that text at a path by renaming a finished file over it, refuses a target that is
 * neither a regular file nor absent, and can be asked for through an environment variable.
 */
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/platform/internal/snapshot.h"
#include "support/door_test.h"
#include "support/repeated_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace kestrel;

namespace {

class SnapshotTest : public DoorTest {};

// Splits at each LF and reports a failure if anything follows the last one, so an unended final
// line is noticed rather than lost.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last LF";
    return lines;
}

std::size_t code_point_count(const std::string& utf8)
{
    std::size_t count = 0;
    for (char byte : utf8)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

std::vector<std::string> files_in(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST_F(SnapshotTest, FormatOfTheSnapshot)
{
    screen_set_colour(14, 1);
    screen_move_cursor(2, 1);
    screen_write(std::string("\xC9\xCD\x1b\x00", 4));
    screen_set_colour(28, 0);
    screen_put_cells(25, 80, "!");
    screen_set_window(1, 24);
    screen_move_cursor(3, 7);
    screen_show_cursor(false);

    const std::vector<std::string> lines = lines_of(screen_snapshot());

    ASSERT_EQ(lines.size(), 3u + 25u + 25u);
    EXPECT_EQ(lines[0], "KESTREL SCREEN 80x25");
    EXPECT_EQ(lines[1], "cursor 3 7 hidden");
    EXPECT_EQ(lines[2], "window 1 24");
    for (int row = 1; row <= 25; ++row) {
        // With three header lines, text row 1 is lines[3] and row 25 is lines[27]; the attributes
        // follow from lines[28] to lines[52]. A row is 80 characters of text, or 160 hex digits at
        // two per cell.
        EXPECT_EQ(code_point_count(lines[2 + row]), 80u) << "row " << row;
        EXPECT_EQ(lines[27 + row].size(), 160u) << "row " << row;
        EXPECT_EQ(lines[27 + row].find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_EQ(lines[3], std::string(80, ' '));
    // The fourth byte written was NUL, which appears as a space; with the 76 blanks after it the
    // row comes to 80.
    EXPECT_EQ(lines[4], "╔═← " + std::string(76, ' '));
    EXPECT_EQ(lines[27], std::string(79, ' ') + "!");
    EXPECT_EQ(lines[28], repeated("07", 80));
    // Four cells were written in 14 on 1, which is 1e; the fifth still has the default 07.
    EXPECT_EQ(lines[29].substr(0, 10), "1e1e1e1e07");
    // Offset 156 is where column 79 begins: it is untouched at 07, and column 80 holds 8c, from 28
    // on 0.
    EXPECT_EQ(lines[52].substr(156), "078c");
}

TEST_F(SnapshotTest, ShownCursorAndFullWindow)
{
    const std::vector<std::string> lines = lines_of(screen_snapshot());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "cursor 1 1 shown");
    EXPECT_EQ(lines[2], "window 1 25");
}

TEST_F(SnapshotTest, DumpReplacesTheFileByRenaming)
{
    const std::filesystem::path path = scratch.path() / "screen.txt";
    write_file(path, "old snapshot");
    // A reader that has the old file open keeps reading the old file: it was
    // replaced, not rewritten in place.
    std::ifstream reader(path);

    screen_write("new");
    screen_dump_to(path.string());

    EXPECT_EQ(read_file(path), screen_snapshot());
    std::stringstream old;
    old << reader.rdbuf();
    EXPECT_EQ(old.str(), "old snapshot");
    // The new file stands alone in the directory, so no temporary one was left beside it.
    EXPECT_EQ(files_in(scratch.path()), std::vector<std::string>{"screen.txt"});
}

TEST_F(SnapshotTest, DumpIntoAMissingDirectoryFailsAndLeavesNothing)
{
    EXPECT_THROW(screen_dump_to((scratch.path() / "missing" / "screen.txt").string()),
                 RuntimeError);
    // A directory in the target's place must fail as well, and the listing below shows that it
    // stays and that nothing is left next to it.
    std::filesystem::create_directory(scratch.path() / "screen.txt");
    EXPECT_THROW(screen_dump_to((scratch.path() / "screen.txt").string()), RuntimeError);
    EXPECT_EQ(files_in(scratch.path()), std::vector<std::string>{"screen.txt"});
}

// Only a regular file or nothing is replaced: renamed over a device node,
// FIFO or link, the snapshot would replace it (as root, /dev/null itself).
TEST_F(SnapshotTest, DumpLeavesADeviceFifoOrLinkInItsPlaceAlone)
{
    std::vector<std::filesystem::path> places;
    // A node of /dev/null's own numbers; a container may allow none.
    const std::filesystem::path node = scratch.path() / "null";
    // Making a device node usually needs privilege, so this place joins the list only when the
    // call succeeds; the others are tested regardless.
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        places.push_back(node);
    const std::filesystem::path fifo = scratch.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    write_file(scratch.path() / "kept", "kept");
    const std::filesystem::path link = scratch.path() / "link";
    std::filesystem::create_symlink("kept", link);
    const std::filesystem::path dangling = scratch.path() / "dangling";
    std::filesystem::create_symlink("nowhere", dangling);

    places.insert(places.end(), {fifo, link, dangling});
    for (const std::filesystem::path& path : places) {
        SCOPED_TRACE(path.filename().string());
        // symlink_status looks at the link itself. Following it would report the type of the
        // target, and a link replaced by a regular file could go unnoticed.
        const auto type_before = std::filesystem::symlink_status(path).type();
        EXPECT_THROW(screen_dump_to(path.string()), RuntimeError);
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), type_before);
    }
    EXPECT_EQ(read_file(scratch.path() / "kept"), "kept");
    // The dump must not write through a dangling link either, which would create its target.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "nowhere"));
    // The one extra entry is "kept", the file the link points to.
    EXPECT_EQ(files_in(scratch.path()).size(), places.size() + 1) << "no temporary file left";
}

TEST_F(SnapshotTest, DumpIfAskedFollowsTheEnvironment)
{
    const std::filesystem::path path = scratch.path() / "dump";
    // Cleared first, since the variable might be set in the environment the tests were started
    // from.
    unsetenv("KESTREL_SCREEN_DUMP");
    screen_dump_if_asked();
    EXPECT_FALSE(std::filesystem::exists(path));

    setenv("KESTREL_SCREEN_DUMP", path.c_str(), 1);
    screen_dump_if_asked();
    // Unset again so that code run later in this process does not dump to the scratch path.
    unsetenv("KESTREL_SCREEN_DUMP");
    EXPECT_EQ(read_file(path), screen_snapshot());
}

} // namespace
