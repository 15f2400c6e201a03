/*
 * Checks the file layer on real files by writing known bytes, going through the file_ calls, then
 * comparing what came back or what is left on disk. Text reads stop at Ctrl-Z and understand three
 * line ends, while record reads take the bytes raw. Failures are checked through
 * raised_error_number, which yields the number of the run-time error an action raises. The tests
 * use relative names and compare directory listings and open-handle counts exactly, so they depend
 * on starting in an empty directory with no handle open. Handles, the end action and the umask
 * belong to the whole process, so a test that changes them affects later calls.
 */
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/signals.h"
#include "support/door_test.h"
#include "support/full_disk.h"
#include "support/raised_error.h"
#include "support/sanitizers.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kestrel;

namespace {

using Lines = std::vector<std::string>;

// Kept as a string of its own because a hex escape takes in as many hex digits as follow: written
// inside one literal, "\x1A" before "after" would swallow the "af".
const std::string CTRL_Z = "\x1A";

// Writes the bytes, then reads lines until the end is reported. The end is tested before each read
// because a read at the end raises an error, so an empty file gives an empty list and not one
// empty line.
Lines lines_of(const std::string& bytes)
{
    write_file("TEXT.TXT", bytes);
    const FileHandle file = file_open_read("TEXT.TXT");
    Lines lines;
    while (!file_at_end(file))
        lines.push_back(file_read_line(file));
    file_close(file);
    return lines;
}

// Works as lines_of does but splits by item. The result is one flat list, so it does not show
// whether a comma or a line end closed an item.
Lines items_of(const std::string& bytes)
{
    write_file("ITEMS.TXT", bytes);
    const FileHandle file = file_open_read("ITEMS.TXT");
    Lines items;
    while (!file_at_end(file))
        items.push_back(file_read_item(file));
    file_close(file);
    return items;
}

// Each argument becomes a std::string first, so literals and long strings can be mixed in one
// call.
std::string joined(std::initializer_list<std::string> pieces)
{
    std::string text;
    for (const std::string& piece : pieces)
        text += piece;
    return text;
}

// Counts the entries Linux lists for this process. The descriptor that the directory iteration
// itself holds is counted too, so only the difference between two calls means something.
long open_descriptor_count()
{
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// On Linux ru_maxrss is in KiB and is the highest resident size so far. It never falls, so
// subtracting an earlier value shows only growth beyond the earlier peak.
long peak_memory_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

using FilesTest = DoorTest;

// Only CR followed by LF counts as one line end. "\n\r" is therefore two ends and gives two empty
// lines, and in "\r\r\n" the first CR ends one line and the CR LF pair the second.
TEST_F(FilesTest, EveryLineEndEndsALineAndCtrlZEndsTheText)
{
    struct Case {
        std::string bytes;
        Lines lines;
    };
    // A line end closes a line and does not open another, so "one\r\ntwo\r\n" gives two lines, not
    // three. Ctrl-Z ends the text even in mid-line: "te" before it is still returned. The NUL case
    // passes its length of 10, as the literal would otherwise stop at the NUL.
    const std::vector<Case> cases = {
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"last without end", {"last without end"}},
        {"\r\n\r\n", {"", ""}},
        {"\n\r", {"", ""}},
        {"\r\r\n", {"", ""}},
        {"", {}},
        {"text\r\n" + CTRL_Z + "after\r\n", {"text"}},
        {"te" + CTRL_Z + "xt\r\n", {"te"}},
        {CTRL_Z, {}},
        {std::string("nul\0byte\r\n", 10), {std::string("nul\0byte", 8)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines_of(c.bytes), c.lines) << "bytes: " << c.bytes;
}

// Once "only" and its CR LF are read, the next byte is Ctrl-Z. The end is reported there although
// "hidden" still follows in the file, and both text reads refuse to go on.
TEST_F(FilesTest, ReadingBehindTheLastLineIsInputPastEnd)
{
    write_file("SHORT.TXT", "only\r\n" + CTRL_Z + "hidden\r\n");
    const FileHandle file = file_open_read("SHORT.TXT");
    EXPECT_EQ(file_read_line(file), "only");
    EXPECT_TRUE(file_at_end(file));
    EXPECT_EQ(raised_error_number([&] { file_read_line(file); }), ERR_INPUT_PAST_END);
    EXPECT_EQ(raised_error_number([&] { file_read_item(file); }), ERR_INPUT_PAST_END);
}

// Up to 32,767 bytes a line is whole; a longer one keeps its first 32,767
// and the rest of it is skipped, whichever line end follows, so the count of
// lines stays.
TEST_F(FilesTest, LinesAndLineEndsSpanningReadChunksStayWhole)
{
    constexpr std::size_t LONGEST = 32767;
    // The lengths sit on both sides of powers of two, so line ends fall across such boundaries.
    // With 16383 bytes the CR is at offset 16383 and the LF at 16384; a reader that forgot the CR
    // at the boundary would report an extra empty line.
    for (std::size_t length :
         {4095u, 4096u, 16383u, 16384u, 32767u, 32768u, 49153u, 65535u, 65536u}) {
        std::string long_line(length, 'x');
        long_line[length - 1] = 'z'; // the last byte is kept only by a whole line
        // At 32767 bytes the final z is still in the kept part; at 32768 it is the one byte
        // dropped.
        const std::string kept = long_line.substr(0, LONGEST);
        EXPECT_EQ(lines_of(long_line + "\r\nnext\r\n"), (Lines{kept, "next"})) << length;
        EXPECT_EQ(lines_of(long_line + "\rnext"), (Lines{kept, "next"})) << length;
        // The second LF must survive as an empty line of its own, even when the first one ends a
        // line that was cut.
        EXPECT_EQ(lines_of(joined({long_line, "\n\n", long_line})), (Lines{kept, "", kept}))
            << length;
        // The same long text is ended by a comma, by a line end and by a closing quote. Finding
        // "last" afterwards shows that the skipped remainder did not lose the place in the file.
        EXPECT_EQ(items_of(joined({long_line, ",", long_line, "\r\n\"", long_line, "\",last"})),
                  (Lines{kept, kept, kept, "last"}))
            << length;
    }
}

TEST_F(FilesTest, ATenMegabyteFileIsReadWithoutHoldingItInMemory)
{
    constexpr int LINE_COUNT = 500000; // 20 bytes a line: 10 MB
    {
        std::ofstream out("BIG.TXT", std::ios::binary);
        char line[32];
        for (int n = 0; n < LINE_COUNT; ++n) {
            // "line " is 5 bytes, the padded number 13 and CR LF 2, which makes the 20 bytes a
            // line that the size check relies on.
            std::snprintf(line, sizeof line, "line %013d\r\n", n);
            out << line;
        }
    }
    ASSERT_EQ(std::filesystem::file_size("BIG.TXT"), 10000000u);
    // Taken after the file is written, so memory used for writing is already in the peak and only
    // the reading can add to it.
    const long peak_before = peak_memory_kib();
    const FileHandle file = file_open_read("BIG.TXT");
    int count = 0;
    std::string last;
    while (!file_at_end(file)) {
        last = file_read_line(file);
        ++count;
    }
    file_close(file);
    EXPECT_EQ(count, LINE_COUNT);
    EXPECT_EQ(last, "line 0000000499999");
    // The sanitizer's own bookkeeping adds to resident memory, so the bound is checked only
    // without it. The bound is 2048 KiB, about a fifth of the file, which a reader holding the
    // whole file would exceed.
    if (!UNDER_ADDRESS_SANITIZER) {
        EXPECT_LT(peak_memory_kib() - peak_before, 2048);
    }
}

// Needs a file system that tells case apart: there "DATA" is not the directory "data", so that
// path stays unresolved and opening it fails.
TEST_F(FilesTest, ANameFallsBackToACaseVariantOfItsLastComponent)
{
    write_file("chain.txt", "lower\r\n");
    std::filesystem::create_directory("data");
    write_file("data/networks.dat", "net");

    EXPECT_EQ(file_lookup("CHAIN.TXT"), "chain.txt");
    EXPECT_EQ(file_lookup("data/NETWORKS.DAT"), "data/networks.dat");
    // With no variant on disk the name comes back as it was asked for, which lets a caller create
    // a file under it.
    EXPECT_EQ(file_lookup("QUOTES.TXT"), "QUOTES.TXT");
    // Only the last component is matched loosely.
    EXPECT_EQ(file_lookup("DATA/NETWORKS.DAT"), "DATA/NETWORKS.DAT");
    EXPECT_EQ(raised_error_number([] { file_open_read("DATA/NETWORKS.DAT"); }), ERR_FILE_NOT_FOUND);

    const FileHandle file = file_open_read("CHAIN.TXT");
    EXPECT_EQ(file_read_line(file), "lower");
    file_close(file);
    // The length goes through the same lookup and counts raw bytes: five letters plus CR LF are 7.
    EXPECT_EQ(file_length("Chain.Txt"), 7);
}

TEST_F(FilesTest, AnExactNameWinsOverItsCaseVariants)
{
    write_file("chain.txt", "lower");
    write_file("CHAIN.TXT", "upper");
    write_file("Chain.txt", "mixed");
    EXPECT_EQ(file_lookup("CHAIN.TXT"), "CHAIN.TXT");
    // Without the exact name, the same variant is picked every time.
    EXPECT_EQ(file_lookup("chain.TXT"), "CHAIN.TXT");
}

TEST_F(FilesTest, CreatingReusesAnExistingCaseVariant)
{
    write_file("statdat.net", "old contents");
    write_file("debug.mul", "first\r\n");

    // Opening for writing already empties the file found, so closing at once leaves statdat.net
    // with no bytes.
    file_close(file_open_write("STATDAT.NET"));
    const FileHandle log = file_open_append("DEBUG.MUL");
    file_write(log, "second\r\n");
    file_close(log);

    EXPECT_FALSE(std::filesystem::exists("STATDAT.NET"));
    EXPECT_FALSE(std::filesystem::exists("DEBUG.MUL"));
    EXPECT_EQ(read_file("statdat.net"), "");
    EXPECT_EQ(read_file("debug.mul"), "first\r\nsecond\r\n");
}

TEST_F(FilesTest, ItemsFollowTheCommaAndLineRule)
{
    struct Case {
        std::string bytes;
        Lines items;
    };
    // Blanks around an unquoted item are dropped, those inside quotes are kept, and text between a
    // closing quote and the next comma is skipped. A comma directly before a line end leaves an
    // empty item: "a,\r\nb\r\n" gives "a", "" and "b". A quote left open ends with its line, so
    // the next line is still read as an item.
    const std::vector<Case> cases = {
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"a,b\r\nc", {"a", "b", "c"}},
        {"   padded   ,  x  \r\n", {"padded", "x"}},
        {"\"quoted, with comma\" skipped,next\r\n", {"quoted, with comma", "next"}},
        {"  \"  kept blanks  \"\r\n", {"  kept blanks  "}},
        {"\r\n\r\nthird\r\n", {"", "", "third"}},
        {"a,\r\nb\r\n", {"a", "", "b"}},
        {"blanks only:\r\n    \r\nend", {"blanks only:", "", "end"}},
        {"lone\nlf\rcr", {"lone", "lf", "cr"}},
        {"\"no closing quote\r\nnext\r\n", {"no closing quote", "next"}},
        {"item" + CTRL_Z + "hidden,more", {"item"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(items_of(c.bytes), c.items) << "bytes: " << c.bytes;
}

TEST_F(FilesTest, RecordsAreRawBytesAndAShortRecordIsInputPastEnd)
{
    // These are 8 bytes. Two records of 3 use up six of them, with the NUL and the Ctrl-Z as plain
    // data, and the CR LF left over is one byte short of a third.
    const std::string bytes = std::string("AB\0C", 4) + CTRL_Z + "D\r\n";
    write_file("RECORDS.DAT", bytes);
    const FileHandle file = file_open_read("RECORDS.DAT");
    EXPECT_EQ(file_read_record(file, 3), std::string("AB\0", 3));
    EXPECT_EQ(file_read_record(file, 3), "C" + CTRL_Z + "D");
    EXPECT_EQ(raised_error_number([&] { file_read_record(file, 3); }), ERR_INPUT_PAST_END);
    file_close(file);
}

TEST_F(FilesTest, RecordsSpanningReadChunksAreWhole)
{
    std::string bytes;
    // 400 records of 100 bytes make 40,000 bytes, and 100 does not divide a power of two, so
    // records straddle such boundaries: record 163 covers offsets 16300 to 16399, across 16384.
    // The letter changes from one record to the next, so a shifted read shows.
    for (int n = 0; n < 400; ++n)
        bytes += std::string(99, static_cast<char>('A' + n % 26)) + CTRL_Z;
    write_file("NETWORKS.DAT", bytes);
    const FileHandle file = file_open_read("NETWORKS.DAT");
    for (int n = 0; n < 400; ++n)
        ASSERT_EQ(file_read_record(file, 100), bytes.substr(n * 100u, 100)) << n;
    file_close(file);
}

TEST_F(FilesTest, FailuresRaiseTheirRunTimeErrors)
{
    std::filesystem::create_directory("FOLDER");
    EXPECT_EQ(raised_error_number([] { file_open_read("MISSING.TXT"); }), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(raised_error_number([] { file_open_read("FOLDER"); }), ERR_PATH_ACCESS);
    EXPECT_EQ(raised_error_number([] { file_open_write("FOLDER"); }), ERR_PATH_ACCESS);
    EXPECT_EQ(raised_error_number([] { file_open_append("FOLDER"); }), ERR_PATH_ACCESS);
    EXPECT_EQ(raised_error_number([] { file_open_read(""); }), ERR_BAD_FILE_NAME);
    // 300 characters are more than the 255 bytes Linux file systems commonly allow for one name.
    EXPECT_EQ(raised_error_number([] { file_open_write(std::string(300, 'N')); }),
              ERR_BAD_FILE_NAME);
    EXPECT_EQ(raised_error_number([] { file_open_write("NO/SUCH/DIR.TXT"); }), ERR_FILE_NOT_FOUND);
    // An open that fails must not keep a handle number in use.
    EXPECT_EQ(files_open_count(), 0);

    // A device is no file to write; a full disk under a file is 61.
    EXPECT_EQ(raised_error_number([] { file_open_write("/dev/full"); }), ERR_PATH_ACCESS);
    // Opened before the disk is made full, so the error comes from the write and not from the
    // open.
    const FileHandle full = file_open_write("FULL.TXT");
    const FullDisk disk;
    EXPECT_EQ(raised_error_number([&] { file_write(full, "line\r\n"); }), ERR_DISK_FULL);
}

// Only a regular file is data, and no open waits: a FIFO nobody writes, a
// device, a socket or a directory fails at once as a directory always did.
// Reading through a link is fine; writing through one is not, to a file or to
// nowhere, so nothing outside the directory is changed or created.
TEST_F(FilesTest, OnlyRegularFilesAreReadAndNoLinkIsWrittenThrough)
{
    ASSERT_EQ(mkfifo("FIFO", 0644), 0);
    std::filesystem::create_symlink("/dev/zero", "DEVICE");
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "SOCKET");
    // Binding is what creates the socket's entry in the directory. Closing the descriptor later
    // does not remove it.
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directory("FOLDER");
    for (const char* name : {"FIFO", "DEVICE", "SOCKET", "FOLDER"}) {
        SCOPED_TRACE(name);
        // A plain blocking open of the FIFO would wait here for a writer that never comes, so the
        // test would hang instead of failing.
        EXPECT_EQ(raised_error_number([&] { file_open_read(name); }), ERR_PATH_ACCESS);
    }
    close(listening);

    write_file("real.txt", "through a link\r\n");
    std::filesystem::create_symlink("real.txt", "READ.LNK");
    const FileHandle linked = file_open_read("READ.LNK");
    EXPECT_EQ(file_read_line(linked), "through a link");
    file_close(linked);

    std::filesystem::create_directory("outside");
    write_file("outside/kept", "kept");
    std::filesystem::create_symlink("outside/kept", "TO_FILE");
    std::filesystem::create_symlink("outside/made", "DANGLING");
    // The two links differ in the harm they could do: TO_FILE would cut or extend an existing
    // file, DANGLING would create outside/made. The checks after the loop look at both.
    for (const char* name : {"TO_FILE", "DANGLING", "FIFO"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raised_error_number([&] { file_open_write(name); }), ERR_PATH_ACCESS);
        EXPECT_EQ(raised_error_number([&] { file_open_append(name); }), ERR_PATH_ACCESS);
    }
    EXPECT_EQ(read_file("outside/kept"), "kept");
    EXPECT_FALSE(std::filesystem::exists("outside/made"));
    EXPECT_EQ(files_open_count(), 0);
}

// A file the door truncates or appends to must be a regular file of one
// link: a hard link to a file elsewhere, or a FIFO someone reads, in its
// place fails as a symbolic link there does, and nothing is cut first.
TEST_F(FilesTest, AHardLinkOrAFifoInAWrittenFilesPlaceIsRefusedBeforeAnythingIsCut)
{
    std::filesystem::create_directory("outside");
    write_file("outside/kept", "kept");
    std::filesystem::create_hard_link("outside/kept", "STATDAT.NET");
    ASSERT_EQ(mkfifo("READ_FIFO", 0644), 0);
    // O_NONBLOCK lets this open return without a writer. With a reader present, even a
    // non-blocking open for writing would succeed on the FIFO, so the refusal has to come from
    // looking at the kind of file.
    const int reader = open("READ_FIFO", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    for (const char* name : {"STATDAT.NET", "READ_FIFO"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raised_error_number([&] { file_open_write(name); }), ERR_PATH_ACCESS);
        EXPECT_EQ(raised_error_number([&] { file_open_append(name); }), ERR_PATH_ACCESS);
    }
    close(reader);
    EXPECT_EQ(read_file("outside/kept"), "kept");
    EXPECT_EQ(files_open_count(), 0);
}

// Appending whole or not at all: on a full disk the part that fitted is cut
// back, so the file keeps its whole lines only and the next line follows
// them directly.
TEST_F(FilesTest, AnAppendCutShortIsCutBackToTheLengthBeforeIt)
{
    write_file("LOG.TXT", "first line\r\n");
    const FileHandle log = file_open_append("LOG.TXT");
    // Cutting back to an earlier length would also remove what another node appended in between,
    // so the lock is held across the appends.
    file_lock(log, FileLock::exclusive);
    {
        // The file is 12 bytes long, so the limit is 17 and only 5 of the 13 bytes of the second
        // line fit. The limit ends with this block, which lets the third line be written.
        const FullDisk full(std::filesystem::file_size("LOG.TXT") + 5);
        EXPECT_EQ(raised_error_number([&] { file_append_whole(log, "second line\r\n"); }),
                  ERR_DISK_FULL);
    }
    EXPECT_EQ(read_file("LOG.TXT"), "first line\r\n");
    file_append_whole(log, "third line\r\n");
    file_close(log);
    EXPECT_EQ(read_file("LOG.TXT"), "first line\r\nthird line\r\n");
}

// A replaced file keeps its permission bits and group; a new one gets the
// umask's.
TEST_F(FilesTest, AReplacedFileKeepsItsModeAndGroup)
{
    // The umask is fixed so that the new file's mode is known: 0666 without 022 is 0644. It
    // applies to the whole process, so the value found is put back after the replacements.
    const mode_t umask_found = umask(022);
    write_file("CHAIN.TXT", "old");
    ASSERT_EQ(chmod("CHAIN.TXT", 0600), 0);
    // Only root may give a file to a group it is not in. Otherwise the test expects the process's
    // own group, and no chown is made.
    const bool may_set_group = geteuid() == 0;
    const gid_t group = may_set_group ? 4242 : getegid();
    if (may_set_group) {
        // An owner of -1 leaves the owner as it is and changes only the group.
        ASSERT_EQ(chown("CHAIN.TXT", static_cast<uid_t>(-1), group), 0);
    }
    file_replace("CHAIN.TXT", "new");
    file_replace("NEW.TXT", "new");
    umask(umask_found);

    struct stat replaced {};
    ASSERT_EQ(stat("CHAIN.TXT", &replaced), 0);
    // The mask drops the file type bits from st_mode. The value 0600 differs from the 0644 this
    // umask gives a new file, so it can only have been carried over.
    EXPECT_EQ(replaced.st_mode & 07777, 0600u);
    EXPECT_EQ(replaced.st_gid, group);
    EXPECT_EQ(read_file("CHAIN.TXT"), "new");
    struct stat created {};
    ASSERT_EQ(stat("NEW.TXT", &created), 0);
    EXPECT_EQ(created.st_mode & 07777, 0644u);
}

// A request to end (SIGTERM) is acted on inside a long read, a chunk at a
// time, however long the line or the record.
TEST_F(FilesTest, ALongReadActsOnARequestToEnd)
{
    // 2 GiB; the shift is done in off_t because a 32-bit int cannot hold the result. The files
    // read as zero bytes with no line end or Ctrl-Z, so a line read finds no early stop.
    constexpr off_t HUGE_SIZE = off_t{1} << 31; // sparse: no disk used
    for (const char* name : {"LINE.TXT", "RECORD.DAT"}) {
        SCOPED_TRACE(name);
        write_file(name, "");
        std::filesystem::resize_file(name, HUGE_SIZE);
    }
    // Must come before the raise, as SIGTERM would by default end the test process itself.
    signals_install();
    // The action leaves the read by throwing, and run_door hands back the 7. One raise serves both
    // reads, so the request has to stay in force after the first has ended.
    files_set_end_action([] { throw DoorEnd{7}; });
    raise(SIGTERM);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_door([] { file_read_line(file_open_read("LINE.TXT")); }), 7);
    EXPECT_EQ(run_door([] {
                  file_read_record(file_open_read("RECORD.DAT"),
                                   static_cast<std::size_t>(HUGE_SIZE));
              }),
              7);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("seconds_to_end", std::to_string(seconds));
    EXPECT_LT(seconds, 3.0);

    // Without an ending installed the read goes on.
    files_close_all();
    // Nothing here withdraws the SIGTERM request, so this read also shows that a request without
    // an action does not stop it.
    files_set_end_action(nullptr);
    write_file("SHORT.TXT", "one\r\n");
    EXPECT_EQ(file_read_line(file_open_read("SHORT.TXT")), "one");
}

TEST_F(FilesTest, AppendingLandsAtTheEndWhateverOthersWroteMeanwhile)
{
    // For "node 1" to stand before "node 2", file_write must have passed its bytes to the file
    // before it returns, not at the close. The third write then has to find the new end, not the
    // offset where this handle last stopped.
    const FileHandle log = file_open_append("DEBUG.MUL");
    file_write(log, "node 1\r\n");
    {
        std::ofstream other("DEBUG.MUL", std::ios::binary | std::ios::app);
        other << "node 2\r\n";
    }
    file_write(log, "node 1 again\r\n");
    file_close(log);
    EXPECT_EQ(read_file("DEBUG.MUL"), "node 1\r\nnode 2\r\nnode 1 again\r\n");

    const FileHandle rewrite = file_open_write("DEBUG.MUL");
    file_write(rewrite, "fresh");
    file_close(rewrite);
    EXPECT_EQ(read_file("DEBUG.MUL"), "fresh");
}

TEST_F(FilesTest, CloseAllClosesEveryDescriptorAndFreesTheNumbers)
{
    write_file("A.TXT", "a");
    // Taken after write_file and before the first open, so the later count must match it exactly.
    // The count of handles alone would not show a descriptor left open.
    const long descriptors_before = open_descriptor_count();
    const FileHandle first = file_open_read("A.TXT");
    const FileHandle second = file_open_write("B.TXT");
    const FileHandle third = file_open_append("C.TXT");
    EXPECT_EQ(files_open_count(), 3);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);

    file_close(second);
    EXPECT_EQ(file_open_read("A.TXT"), second); // the lowest free number again

    files_close_all();
    EXPECT_EQ(files_open_count(), 0);
    EXPECT_EQ(open_descriptor_count(), descriptors_before);
    // A handle kept from before the close is refused as an illegal call and is not taken for a
    // file at its end.
    EXPECT_EQ(raised_error_number([&] { file_read_line(first); }), ERR_ILLEGAL_FUNCTION_CALL);
}

TEST_F(FilesTest, LengthAndRemove)
{
    write_file("EMPTY.TXT", "");
    write_file("five.txt", "12345");
    std::filesystem::create_directory("FOLDER");

    // -1 tells a missing file from an empty one, whose length is 0.
    EXPECT_EQ(file_length("MISSING.TXT"), -1);
    EXPECT_EQ(file_length("EMPTY.TXT"), 0);
    EXPECT_EQ(file_length("FIVE.TXT"), 5);

    // Removing a file that is not there raises nothing. The next call names FIVE.TXT and must
    // remove five.txt, by the same case fallback as opening.
    file_remove("MISSING.TXT");
    file_remove("FIVE.TXT");
    EXPECT_FALSE(std::filesystem::exists("five.txt"));
    EXPECT_EQ(raised_error_number([] { file_remove("FOLDER"); }), ERR_PATH_ACCESS);
    EXPECT_TRUE(std::filesystem::exists("FOLDER"));
}

TEST_F(FilesTest, ReplacingWritesANewFileAndNeverFollowsALink)
{
    std::filesystem::create_directory("elsewhere");
    write_file("elsewhere/target", "keep me");
    std::filesystem::create_symlink("elsewhere/target", "LINKED.TXT");
    write_file("PLAIN.TXT", "old");
    // This stream holds the old file open across the replacement. A rename leaves that file's
    // contents readable through it, while a rewrite in place would make it read "new".
    std::ifstream old_reader("PLAIN.TXT");

    file_replace("PLAIN.TXT", "new");
    // The rename takes the link's own place, so the link is gone afterwards and its target keeps
    // its contents.
    file_replace("LINKED.TXT", "replaced");
    file_replace("FRESH.TXT", "");

    EXPECT_EQ(read_file("PLAIN.TXT"), "new");
    std::stringstream old;
    old << old_reader.rdbuf();
    EXPECT_EQ(old.str(), "old"); // renamed over, not rewritten in place
    EXPECT_FALSE(std::filesystem::is_symlink("LINKED.TXT"));
    EXPECT_EQ(read_file("LINKED.TXT"), "replaced");
    EXPECT_EQ(read_file("elsewhere/target"), "keep me");
    EXPECT_TRUE(std::filesystem::exists("FRESH.TXT"));
    EXPECT_EQ(std::filesystem::file_size("FRESH.TXT"), 0u);

    // A directory in the way fails and leaves no temporary behind.
    std::filesystem::create_directory("FOLDER");
    EXPECT_EQ(raised_error_number([] { file_replace("FOLDER", "x"); }), ERR_PATH_ACCESS);
    EXPECT_EQ(raised_error_number([] { file_replace("NO/SUCH/FILE", "x"); }), ERR_FILE_NOT_FOUND);
    // Directory order is not fixed, so the names are sorted before comparing; capitals come first,
    // which puts "elsewhere" last. A temporary left by one of the failed replacements would show
    // up as an extra name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines{"FOLDER", "FRESH.TXT", "LINKED.TXT", "PLAIN.TXT", "elsewhere"}));
}

// Written a piece at a time, a replacement takes the target's place only when
// closed as one; closed any other way (a failure, the door's end) it leaves
// the target as it was and nothing beside it.
TEST_F(FilesTest, AReplacementTakesThePlaceOnlyWhenClosedReplacing)
{
    write_file("TARGET.TXT", "old");
    FileHandle replacement = file_open_replacement("TARGET.TXT");
    file_write(replacement, "first ");
    file_write(replacement, "second");
    // The pieces are collected away from the target, so a reader at this point still gets the
    // complete old text.
    EXPECT_EQ(read_file("TARGET.TXT"), "old");
    file_close_replacing(replacement);
    EXPECT_EQ(read_file("TARGET.TXT"), "first second");
    EXPECT_EQ(files_open_count(), 0);

    // Both ways of dropping are run through one signature; the second ignores its handle because
    // it closes all that are open.
    for (const auto& drop :
         {std::function<void(FileHandle)>(file_close),
          std::function<void(FileHandle)>([](FileHandle) { files_close_all(); })}) {
        replacement = file_open_replacement("TARGET.TXT");
        file_write(replacement, "never seen");
        drop(replacement);
        EXPECT_EQ(read_file("TARGET.TXT"), "first second");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            names.push_back(entry.path().filename().string());
        // One exact name is expected, so the unfinished replacement must have been deleted on
        // closing and not merely left unrenamed.
        EXPECT_EQ(names, (Lines{"TARGET.TXT"}));
    }
    const FileHandle plain = file_open_read("TARGET.TXT");
    // A handle opened for reading has no target to replace, so closing it this way is refused.
    EXPECT_EQ(raised_error_number([plain] { file_close_replacing(plain); }),
              ERR_ILLEGAL_FUNCTION_CALL);
}

} // namespace
