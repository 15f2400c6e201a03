#include "kestrel/platform/file_handles.h"

#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/failures.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/signals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

namespace {

// DOS editors left a Ctrl-Z behind the text.
constexpr char END_OF_TEXT = '\x1A';
constexpr int NO_BYTE = -1;
// The longest string of the door's original platform; a longer line or item
// keeps this much and the rest of it is skipped, so no file exhausts memory.
constexpr std::size_t MAX_TEXT_LENGTH = 32767;
// Nodes hold a shared file's lock for one read or write: a short sleep
// between tries finds it free soon after, where a blocking lock would wait
// for ever on a node that was stopped while holding it.
constexpr auto LOCK_RETRY = std::chrono::milliseconds(5);

FilesState files;

// Refills the buffer once it is used up; false at the end of the file.
bool fill(OpenFile& file)
{
    if (file.next < file.end)
        return true;
    if (file.fd < 0)
        return false;
    if (file.buffer.empty())
        file.buffer.resize(file.chunk);
    // A long read is where a request to end would wait longest.
    if (files.end_action != nullptr && signals_end_requested())
        files.end_action();
    ssize_t count;
    do {
        count = ::read(file.fd, file.buffer.data(), file.buffer.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        raise_errno_failure(errno);
    file.next = 0;
    file.end = static_cast<std::size_t>(count);
    return count > 0;
}

// The bytes up to (not including) the first one stop accepts, or up to the
// end of the text; beyond MAX_TEXT_LENGTH they are passed over, not kept.
template <typename Stop> std::string take_until(OpenFile& file, Stop stop)
{
    std::string taken;
    while (fill(file)) {
        const char* first = file.buffer.data() + file.next;
        const char* last = file.buffer.data() + file.end;
        const char* found =
            std::find_if(first, last, [&](char c) { return c == END_OF_TEXT || stop(c); });
        const std::size_t room = MAX_TEXT_LENGTH - taken.size();
        taken.append(first, std::min(static_cast<std::size_t>(found - first), room));
        file.next += static_cast<std::size_t>(found - first);
        if (found != last)
            break;
    }
    return taken;
}

FileHandle register_fd(int fd)
{
    OpenFile file;
    file.fd = fd;
    return file_register(std::move(file));
}

// A replacement closed before it was whole is dropped: its target stays.
void close_descriptor(const OpenFile& file)
{
    if (file.fd >= 0)
        ::close(file.fd);
    if (!file.temporary.empty())
        ::unlink(file.temporary.c_str());
}

// No open waits: a FIFO or a device in a file's place answers at once, and
// none becomes the door's controlling terminal.
int open_looked_up(const std::string& name, int flags)
{
    file_check_name(name);
    const std::string path = file_lookup(name);
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        raise_errno_failure(errno);
    return fd;
}

enum class Links { any, one };

// Only a regular file is data: a FIFO, device, socket or directory in its
// place fails as a directory there always did. A file the door changes must
// have one link too, so a hard link to a file elsewhere is not written.
// Returns the file's length.
off_t require_regular_file(int fd, Links links)
{
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        (links == Links::any || status.st_nlink == 1))
        return status.st_size;
    ::close(fd);
    raise_runtime_error(ERR_PATH_ACCESS);
}

// Never through a link: one in the file's place fails (ELOOP), so nothing
// outside the directory named is created or changed; nothing is truncated
// before the file is checked.
int open_to_change(const std::string& name, int flags)
{
    const int fd = open_looked_up(name, O_WRONLY | O_CREAT | O_NOFOLLOW | flags);
    require_regular_file(fd, Links::one);
    return fd;
}

// 0 once every byte is written, else the errno of the failure (ENOSPC for a
// write that takes nothing).
int write_fully(int fd, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            return ENOSPC;
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

} // namespace

OpenFile& file_opened(FileHandle handle)
{
    auto found = files.open.find(handle);
    if (found == files.open.end())
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    return found->second;
}

FileHandle file_register(OpenFile file)
{
    FileHandle handle = 1;
    while (files.open.count(handle) != 0)
        ++handle;
    files.open.emplace(handle, std::move(file));
    return handle;
}

void file_check_name(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        raise_runtime_error(ERR_BAD_FILE_NAME);
}

FileHandle file_open_read(const std::string& name)
{
    if (const std::string* memory = memory_file(name)) {
        const std::string& bytes = *memory;
        OpenFile file;
        file.buffer.assign(bytes.begin(), bytes.end());
        file.end = bytes.size();
        return file_register(std::move(file));
    }
    const int fd = open_looked_up(name, O_RDONLY);
    const auto length = static_cast<std::size_t>(require_regular_file(fd, Links::any));
    OpenFile file;
    file.fd = fd;
    // A small file gets a buffer of its own size and a byte to find its end.
    file.chunk = std::min(length + 1, FILE_READ_CHUNK);
    return file_register(std::move(file));
}

FileHandle file_open_write(const std::string& name)
{
    const int fd = open_to_change(name, 0);
    if (::ftruncate(fd, 0) != 0) {
        const int failure = errno;
        ::close(fd);
        raise_errno_failure(failure);
    }
    return register_fd(fd);
}

FileHandle file_open_append(const std::string& name)
{
    return register_fd(open_to_change(name, O_APPEND));
}

void files_set_end_action(FilesEndAction action)
{
    files.end_action = action;
}

int file_peek_byte(OpenFile& file)
{
    if (!fill(file))
        return NO_BYTE;
    return static_cast<unsigned char>(file.buffer[file.next]);
}

bool file_text_at_end(OpenFile& file)
{
    int byte = file_peek_byte(file);
    return byte == NO_BYTE || byte == END_OF_TEXT;
}

bool file_is_line_end(char c)
{
    return c == '\r' || c == '\n';
}

void file_take_line_end(OpenFile& file)
{
    int byte = file_peek_byte(file);
    if (byte == '\n') {
        ++file.next;
    } else if (byte == '\r') {
        ++file.next;
        if (file_peek_byte(file) == '\n')
            ++file.next;
    }
}

std::string file_take_until(OpenFile& file, bool (*stop)(char))
{
    return take_until(file, stop);
}

bool file_at_end(FileHandle handle)
{
    return file_text_at_end(file_opened(handle));
}

std::string file_read_line(FileHandle handle)
{
    OpenFile& file = file_opened(handle);
    if (file_text_at_end(file))
        raise_runtime_error(ERR_INPUT_PAST_END);
    // A lambda, not the function's address, so the test of every byte is
    // inlined.
    std::string line = take_until(file, [](char c) { return file_is_line_end(c); });
    file_take_line_end(file);
    return line;
}

std::string file_read_piece(FileHandle handle, std::size_t max_bytes)
{
    OpenFile& file = file_opened(handle);
    std::string piece;
    while (piece.size() < max_bytes && fill(file)) {
        const char* first = file.buffer.data() + file.next;
        const char* last = first + std::min(file.end - file.next, max_bytes - piece.size());
        const char* found = std::find_if(
            first, last, [](char c) { return c == END_OF_TEXT || file_is_line_end(c); });
        piece.append(first, found);
        file.next += static_cast<std::size_t>(found - first);
        if (found == last)
            continue;
        if (*found != END_OF_TEXT) {
            piece.push_back(*found);
            ++file.next;
            if (*found == '\r' && piece.size() < max_bytes && file_peek_byte(file) == '\n') {
                piece.push_back('\n');
                ++file.next;
            }
        }
        break;
    }
    return piece;
}

std::string file_read_record(FileHandle handle, std::size_t size)
{
    OpenFile& file = file_opened(handle);
    std::string record;
    while (record.size() < size) {
        if (!fill(file))
            raise_runtime_error(ERR_INPUT_PAST_END);
        const std::size_t count = std::min(size - record.size(), file.end - file.next);
        record.append(file.buffer.data() + file.next, count);
        file.next += count;
    }
    return record;
}

void file_write(FileHandle handle, const std::string& bytes)
{
    if (int failure = write_fully(file_opened(handle).fd, bytes); failure != 0)
        raise_errno_failure(failure);
}

void file_append_whole(FileHandle handle, const std::string& bytes)
{
    const int fd = file_opened(handle).fd;
    struct stat before;
    if (::fstat(fd, &before) != 0)
        raise_errno_failure(errno);
    if (int failure = write_fully(fd, bytes); failure != 0) {
        // The lock keeps every other writer out, so the length is still ours.
        while (::ftruncate(fd, before.st_size) != 0 && errno == EINTR) {
        }
        raise_errno_failure(failure);
    }
}

void file_lock(FileHandle handle, FileLock kind)
{
    const int fd = file_opened(handle).fd;
    if (fd < 0)
        return;
    const int operation = (kind == FileLock::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(FILE_LOCK_WAIT_MS);
    while (::flock(fd, operation) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            raise_errno_failure(errno);
        // SIGTERM or a hang-up is acted on here as in every wait, not taken
        // for a lock that was never given.
        if (files.end_action != nullptr && (signals_end_requested() || signals_hangup_pending()))
            files.end_action();
        if (std::chrono::steady_clock::now() >= give_up)
            raise_runtime_error(ERR_PERMISSION_DENIED);
        std::this_thread::sleep_for(LOCK_RETRY);
    }
}

void file_close(FileHandle handle)
{
    auto found = files.open.find(handle);
    if (found == files.open.end())
        return;
    close_descriptor(found->second);
    files.open.erase(found);
}

void files_close_all()
{
    for (const auto& [handle, file] : files.open)
        close_descriptor(file);
    files.open.clear();
}

int files_open_count()
{
    return static_cast<int>(files.open.size());
}

std::int64_t file_length(const std::string& name)
{
    if (const std::string* memory = memory_file(name))
        return static_cast<std::int64_t>(memory->size());
    struct stat status;
    if (::stat(file_lookup(name).c_str(), &status) == 0)
        return status.st_size;
    if (errno == ENOENT || errno == ENOTDIR)
        return -1;
    raise_errno_failure(errno);
}

void file_remove(const std::string& name)
{
    file_check_name(name);
    if (::unlink(file_lookup(name).c_str()) != 0 && errno != ENOENT)
        raise_errno_failure(errno);
}

void files_reset()
{
    files_close_all();
    files = FilesState{};
}

const FilesState& files_state()
{
    return files;
}

} // namespace kestrel
