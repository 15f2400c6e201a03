#include "kestrel/platform/files.h"

#include "kestrel/platform/failures.h"
#include "kestrel/platform/signals.h"
#include "kestrel/platform/text_case.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

namespace {

// Files are read a chunk at a time, so a large file never sits in memory.
constexpr std::size_t READ_CHUNK = 16384;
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

struct OpenFile {
    int fd = -1; // -1 for a memory file, whose bytes are all in buffer
    std::vector<char> buffer;
    std::size_t next = 0; // first unread byte in buffer
    std::size_t end = 0;  // one past the last byte read into buffer
    // A replacement: its temporary file, renamed over replaces once whole.
    std::string temporary;
    std::string replaces;
};

std::map<FileHandle, OpenFile> open_files;
std::map<std::string, std::string> memory_files;
FilesEndAction end_action = nullptr;

OpenFile& open_file(FileHandle handle)
{
    auto found = open_files.find(handle);
    if (found == open_files.end())
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    return found->second;
}

// The lowest free number, as the PC's run-time handed them out.
FileHandle register_file(OpenFile file)
{
    FileHandle handle = 1;
    while (open_files.count(handle) != 0)
        ++handle;
    open_files.emplace(handle, std::move(file));
    return handle;
}

FileHandle register_file(int fd)
{
    OpenFile file;
    file.fd = fd;
    return register_file(std::move(file));
}

// A replacement closed before it was whole is dropped: its target stays.
void close_descriptor(const OpenFile& file)
{
    if (file.fd >= 0)
        ::close(file.fd);
    if (!file.temporary.empty())
        ::unlink(file.temporary.c_str());
}

bool same_ignoring_case(const std::string& a, const std::string& b)
{
    return upper_cased(a) == upper_cased(b);
}

void check_name(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        raise_runtime_error(ERR_BAD_FILE_NAME);
}

// No open waits: a FIFO or a device in a file's place answers at once, and
// none becomes the door's controlling terminal.
int open_looked_up(const std::string& name, int flags)
{
    check_name(name);
    const std::string path = file_lookup(name);
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        raise_errno_failure(errno);
    return fd;
}

// Only a regular file is data: a FIFO, device, socket or directory in its
// place fails as a directory there always did.
void require_regular_file(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        return;
    ::close(fd);
    raise_runtime_error(ERR_PATH_ACCESS);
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

std::string directory_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A new file beside path that nobody else can have opened: created
// exclusively (so neither an existing file nor a planted link is used); the
// process number keeps other nodes' names apart, and a name left behind by an
// earlier run is skipped. Its name goes into temporary.
int create_temporary_beside(const std::string& path, std::string& temporary)
{
    static unsigned serial = 0;
    const std::string stem = directory_of(path) + "." + path.substr(directory_of(path).size());
    for (int attempt = 0;; ++attempt) {
        temporary = stem + "." + std::to_string(::getpid()) + "." + std::to_string(++serial);
        int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if ((errno != EEXIST && errno != EINTR) || attempt >= 100)
            raise_errno_failure(errno);
    }
}

// Refills the buffer once it is used up; false at the end of the file.
bool fill(OpenFile& file)
{
    if (file.next < file.end)
        return true;
    if (file.fd < 0)
        return false;
    if (file.buffer.empty())
        file.buffer.resize(READ_CHUNK);
    // A long read is where a request to end would wait longest.
    if (end_action != nullptr && signals_end_requested())
        end_action();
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

int peek_byte(OpenFile& file)
{
    if (!fill(file))
        return NO_BYTE;
    return static_cast<unsigned char>(file.buffer[file.next]);
}

bool text_at_end(OpenFile& file)
{
    int byte = peek_byte(file);
    return byte == NO_BYTE || byte == END_OF_TEXT;
}

bool is_line_end(char c)
{
    return c == '\r' || c == '\n';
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

// CR LF, a lone LF or a lone CR.
void take_line_end(OpenFile& file)
{
    int byte = peek_byte(file);
    if (byte == '\n') {
        ++file.next;
    } else if (byte == '\r') {
        ++file.next;
        if (peek_byte(file) == '\n')
            ++file.next;
    }
}

void take_item_separator(OpenFile& file)
{
    if (peek_byte(file) == ',')
        ++file.next;
    else
        take_line_end(file);
}

bool is_item_end(char c)
{
    return c == ',' || is_line_end(c);
}

std::string quoted_item(OpenFile& file)
{
    ++file.next; // the opening quote
    // A missing closing quote ends the item at its line, so one stray quote
    // cannot swallow the items of the lines behind it.
    std::string item = take_until(file, [](char c) { return c == '"' || is_line_end(c); });
    if (peek_byte(file) == '"')
        ++file.next;
    take_until(file, is_item_end);
    take_item_separator(file);
    return item;
}

std::string plain_item(OpenFile& file)
{
    std::string item = take_until(file, is_item_end);
    take_item_separator(file);
    item.erase(item.find_last_not_of(' ') + 1);
    return item;
}

} // namespace

std::string file_lookup(const std::string& name)
{
    struct stat status;
    if (name.empty() || ::stat(name.c_str(), &status) == 0 || errno != ENOENT)
        return name;
    const std::size_t slash = name.rfind('/');
    const std::string prefix = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string wanted = name.substr(prefix.size());
    DIR* directory = ::opendir(prefix.empty() ? "." : prefix.c_str());
    if (directory == nullptr)
        return name;
    // Of several variants the first in byte order wins, so every run picks
    // the same one.
    std::string variant;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string candidate = entry->d_name;
        if (same_ignoring_case(candidate, wanted) && (variant.empty() || candidate < variant))
            variant = candidate;
    }
    ::closedir(directory);
    return variant.empty() ? name : prefix + variant;
}

FileHandle file_open_read(const std::string& name)
{
    if (auto memory = memory_files.find(name); memory != memory_files.end()) {
        const std::string& bytes = memory->second;
        OpenFile file;
        file.buffer.assign(bytes.begin(), bytes.end());
        file.end = bytes.size();
        return register_file(std::move(file));
    }
    const int fd = open_looked_up(name, O_RDONLY);
    require_regular_file(fd);
    return register_file(fd);
}

// Never through a link: one in the file's place fails (ELOOP), so nothing
// outside the directory named is created or changed.
FileHandle file_open_write(const std::string& name)
{
    return register_file(open_looked_up(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW));
}

FileHandle file_open_append(const std::string& name)
{
    return register_file(open_looked_up(name, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW));
}

void files_set_end_action(FilesEndAction action)
{
    end_action = action;
}

bool file_at_end(FileHandle handle)
{
    return text_at_end(open_file(handle));
}

std::string file_read_line(FileHandle handle)
{
    OpenFile& file = open_file(handle);
    if (text_at_end(file))
        raise_runtime_error(ERR_INPUT_PAST_END);
    std::string line = take_until(file, is_line_end);
    take_line_end(file);
    return line;
}

std::string file_read_item(FileHandle handle)
{
    OpenFile& file = open_file(handle);
    if (text_at_end(file))
        raise_runtime_error(ERR_INPUT_PAST_END);
    take_until(file, [](char c) { return c != ' '; });
    return peek_byte(file) == '"' ? quoted_item(file) : plain_item(file);
}

std::string file_read_record(FileHandle handle, std::size_t size)
{
    OpenFile& file = open_file(handle);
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
    if (int failure = write_fully(open_file(handle).fd, bytes); failure != 0)
        raise_errno_failure(failure);
}

void file_lock(FileHandle handle, FileLock kind)
{
    const int fd = open_file(handle).fd;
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
        if (std::chrono::steady_clock::now() >= give_up)
            raise_runtime_error(ERR_PERMISSION_DENIED);
        std::this_thread::sleep_for(LOCK_RETRY);
    }
}

void file_close(FileHandle handle)
{
    auto found = open_files.find(handle);
    if (found == open_files.end())
        return;
    close_descriptor(found->second);
    open_files.erase(found);
}

void files_close_all()
{
    for (const auto& [handle, file] : open_files)
        close_descriptor(file);
    open_files.clear();
}

int files_open_count()
{
    return static_cast<int>(open_files.size());
}

void file_replace(const std::string& path, const std::string& bytes)
{
    const FileHandle replacement = file_open_replacement(path);
    if (int failure = write_fully(open_file(replacement).fd, bytes); failure != 0) {
        file_close(replacement);
        raise_errno_failure(failure);
    }
    file_close_replacing(replacement);
}

FileHandle file_open_replacement(const std::string& path)
{
    check_name(path);
    OpenFile file;
    file.fd = create_temporary_beside(path, file.temporary);
    file.replaces = path;
    return register_file(std::move(file));
}

void file_close_replacing(FileHandle handle)
{
    OpenFile& file = open_file(handle);
    if (file.replaces.empty())
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    int failure = ::close(file.fd) == 0 ? 0 : errno;
    file.fd = -1;
    if (failure == 0 && ::rename(file.temporary.c_str(), file.replaces.c_str()) == 0)
        file.temporary.clear();
    else if (failure == 0)
        failure = errno;
    file_close(handle);
    if (failure != 0)
        raise_errno_failure(failure);
}

bool file_same(const std::string& name, const std::string& other)
{
    struct stat first;
    struct stat second;
    return ::stat(file_lookup(name).c_str(), &first) == 0 &&
           ::stat(file_lookup(other).c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::int64_t file_length(const std::string& name)
{
    if (auto memory = memory_files.find(name); memory != memory_files.end())
        return static_cast<std::int64_t>(memory->second.size());
    struct stat status;
    if (::stat(file_lookup(name).c_str(), &status) == 0)
        return status.st_size;
    if (errno == ENOENT || errno == ENOTDIR)
        return -1;
    raise_errno_failure(errno);
}

void file_remove(const std::string& name)
{
    check_name(name);
    if (::unlink(file_lookup(name).c_str()) != 0 && errno != ENOENT)
        raise_errno_failure(errno);
}

void files_provide_memory(const std::string& name, std::string bytes)
{
    memory_files[name] = std::move(bytes);
}

void files_clear_memory()
{
    memory_files.clear();
}

void files_reset()
{
    files_close_all();
    files_clear_memory();
    end_action = nullptr;
}

} // namespace kestrel
