#include "kestrel/platform/file_replacement.h"

#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/failures.h"
#include "kestrel/platform/internal/file_handles.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

namespace {

std::string directory_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A new file beside path that nobody else can have opened: created
// exclusively (so neither an existing file nor a planted link is used); the
// process number keeps other nodes' names apart, and a name taken (left
// behind by an earlier run, or a replacement still open) is skipped. Its name goes into temporary.
int create_temporary_beside(const std::string& path, std::string& temporary)
{
    const std::string stem = directory_of(path) + "." + path.substr(directory_of(path).size());
    for (int attempt = 0;; ++attempt) {
        temporary = stem + "." + std::to_string(::getpid()) + "." + std::to_string(attempt + 1);
        int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if ((errno != EEXIST && errno != EINTR) || attempt >= 100)
            raise_errno_failure(errno);
    }
}

// The replacement takes the replaced file's permission bits, and its group
// where the door may set it; a new file keeps what the umask gave it.
void take_mode_of_replaced(int fd, const std::string& replaced)
{
    struct stat found;
    if (::lstat(replaced.c_str(), &found) != 0 || !S_ISREG(found.st_mode))
        return;
    // Group first: changing it may clear the set-group bit the mode brings.
    if (::fchown(fd, static_cast<uid_t>(-1), found.st_gid) != 0) {
        // Not a group of the door's user: the file keeps the door's.
    }
    ::fchmod(fd, found.st_mode & 07777);
}

} // namespace

void file_replace(const std::string& path, const std::string& bytes)
{
    const FileHandle replacement = file_open_replacement(path);
    try {
        file_write(replacement, bytes);
    } catch (const RuntimeError&) {
        file_close(replacement);
        throw;
    }
    file_close_replacing(replacement);
}

FileHandle file_open_replacement(const std::string& path)
{
    file_check_name(path);
    OpenFile file;
    file.fd = create_temporary_beside(path, file.temporary);
    file.replaces = path;
    return file_register(std::move(file));
}

void file_close_replacing(FileHandle handle)
{
    OpenFile& file = file_opened(handle);
    if (file.replaces.empty())
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    take_mode_of_replaced(file.fd, file.replaces);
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

} // namespace kestrel
