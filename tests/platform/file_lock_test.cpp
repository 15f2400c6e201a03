// Locks on a file that nodes share. The other node is played by the test
// with its own descriptor and flock, as another process would hold it.
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/memory_files.h"
#include "support/door_process.h" // seconds_since
#include "support/door_test.h"
#include "support/raised_error.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kestrel;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto HELD_FOR = std::chrono::milliseconds(300);

// Another node's open of the file, with the lock it takes.
class OtherNode {
public:
    OtherNode(const char* name, int lock) : fd_(open(name, O_RDWR | O_CREAT | O_APPEND, 0644))
    {
        EXPECT_EQ(flock(fd_, lock | LOCK_NB), 0);
    }
    ~OtherNode() { let_go(); }
    OtherNode(const OtherNode&) = delete;
    OtherNode& operator=(const OtherNode&) = delete;

    void write_bytes(const std::string& bytes) const
    {
        EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Closing the descriptor lets the lock go.
    void let_go()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

struct LockCase {
    const char* name;
    int held;      // the other node's
    FileLock kind; // the door's
    bool waits;
};

using FileLockTest = DoorTest;

TEST_F(FileLockTest, ALockWaitsOnlyForTheOtherKindOrAnotherWriter)
{
    const LockCase cases[] = {
        {"a reader beside readers", LOCK_SH, FileLock::shared, false},
        {"a reader behind a writer", LOCK_EX, FileLock::shared, true},
        {"a writer behind a reader", LOCK_SH, FileLock::exclusive, true},
        {"a writer behind a writer", LOCK_EX, FileLock::exclusive, true},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        OtherNode other("WALL.TXT", c.held);
        std::thread release([&other] {
            std::this_thread::sleep_for(HELD_FOR);
            other.let_go();
        });
        const FileHandle wall = file_open_read("WALL.TXT");
        const auto asked = Clock::now();
        file_lock(wall, c.kind);
        const double waited = seconds_since(asked);
        release.join();
        file_close(wall);
        if (c.waits)
            EXPECT_GE(waited, 0.25);
        else
            EXPECT_LT(waited, 0.2);
    }
}

// A writer holds its lock across two writes of one line: the reader that
// asked meanwhile reads the whole line, never its first half.
TEST_F(FileLockTest, AReaderNeverSeesALineHalfWritten)
{
    OtherNode writer("WALL.TXT", LOCK_EX);
    writer.write_bytes("first half,");
    std::thread finish([&writer] {
        std::this_thread::sleep_for(HELD_FOR);
        writer.write_bytes(" second half\r\n");
        writer.let_go();
    });
    const FileHandle wall = file_open_read("WALL.TXT");
    file_lock(wall, FileLock::shared);
    std::vector<std::string> lines;
    while (!file_at_end(wall))
        lines.push_back(file_read_line(wall));
    file_close(wall);
    finish.join();
    EXPECT_EQ(lines, std::vector<std::string>{"first half, second half"});
}

// A node stopped while it holds the lock: the door gives up after the wait
// with Permission denied instead of hanging; once its handle is closed the
// door holds nothing.
TEST_F(FileLockTest, ALockHeldForEverIsPermissionDeniedAfterTheWait)
{
    OtherNode stopped("WALL.TXT", LOCK_SH);
    const FileHandle wall = file_open_append("WALL.TXT");
    const auto asked = Clock::now();
    EXPECT_EQ(raised_error_number([wall] { file_lock(wall, FileLock::exclusive); }),
              ERR_PERMISSION_DENIED);
    const double waited = seconds_since(asked);
    EXPECT_GE(waited, FILE_LOCK_WAIT_MS / 1000.0);
    EXPECT_LT(waited, FILE_LOCK_WAIT_MS / 1000.0 + 1.0);
    file_close(wall);
    stopped.let_go();

    const FileHandle again = file_open_append("WALL.TXT");
    file_lock(again, FileLock::exclusive);
    file_close(again);
    OtherNode after("WALL.TXT", LOCK_EX); // its own check: the door let go
}

TEST_F(FileLockTest, AMemoryFileNeedsNoLock)
{
    files_provide_memory("WALL.TXT", "one\r\n");
    OtherNode on_disk("WALL.TXT", LOCK_EX);
    const FileHandle wall = file_open_read("WALL.TXT");
    file_lock(wall, FileLock::shared);
    EXPECT_EQ(file_read_line(wall), "one");
    file_close(wall);
}

} // namespace
