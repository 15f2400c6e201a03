// The node folder: written only where nothing was, never through a link,
// and afterwards only what was written is taken away.
#include "board/board_side.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

namespace fs = std::filesystem;

namespace {

constexpr mode_t FILE_MODE = 0644;
// The modes given to mkdir, mkdirat and openat are reduced by the process's umask, so a umask of
// 077 turns 0755 into 0700 and 0644 into 0600.
constexpr mode_t FOLDER_MODE = 0755;

// A descriptor closed when it goes out of scope.
struct Descriptor {
    explicit Descriptor(int fd_) : fd(fd_) {}
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

[[noreturn]] void refuse(const fs::path& path, const std::string& why)
{
    throw BoardRefusal(path.string() + ": " + why);
}

std::string why_not_opened(int error)
{
    // With O_DIRECTORY and O_NOFOLLOW set together, a link can be reported with either code, so
    // both get the same words.
    if (error == ELOOP || error == ENOTDIR)
        return "a symbolic link or a file is there, not a folder: it is not followed";
    return std::strerror(error);
}

// The folder at relative inside the node folder, opened without following a
// link at any step.
int open_inside(const NodeFolder& node, const fs::path& relative)
{
    int fd = open(node.directory.c_str(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        refuse(node.directory, why_not_opened(errno));
    // O_NOFOLLOW guards only the last component of a path, so the walk opens one component at a
    // time from the folder before it. An empty relative skips the loop and yields the node folder
    // itself. The caller owns the descriptor returned.
    for (const fs::path& part : relative) {
        const int next = openat(fd, part.c_str(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC);
        // Saved first, because close may overwrite errno.
        const int error = errno;
        close(fd);
        if (next < 0)
            refuse(node.directory / relative, why_not_opened(error));
        fd = next;
    }
    return fd;
}

// Takes device and inode from the open descriptor rather than from the path, so the record
// describes exactly what was opened. Entries are kept in the order made, which clear_node_folder
// relies on.
void remember(NodeFolder& node, const fs::path& relative, int fd, bool folder)
{
    struct stat status {};
    if (fstat(fd, &status) != 0)
        refuse(node.directory / relative, std::strerror(errno));
    node.made.push_back({relative, status.st_dev, status.st_ino, folder});
}

fs::path scratch_folder()
{
    // An empty TMPDIR counts as unset, which leads to /tmp.
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        (fs::path(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") /
         "kestrel-node.XXXXXX")
            .string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name once
    // it succeeds.
    if (mkdtemp(pattern.data()) == nullptr)
        throw BoardRefusal("no scratch folder in " + fs::path(pattern).parent_path().string() +
                           ": " + std::strerror(errno));
    return pattern;
}

void write_all(int fd, std::string_view bytes, const fs::path& path)
{
    while (!bytes.empty()) {
        const ssize_t count = write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 sets no errno and would repeat forever, so it is reported as a full disk.
        if (count <= 0)
            refuse(path, std::strerror(count < 0 ? errno : ENOSPC));
        // A write may take only part: if 4 of 10 bytes went out, the next turn offers the
        // remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

// Removes the entry if it is still the one made.
void take_away(const NodeFolder& node, const NodeEntry& entry)
{
    int parent = -1;
    try {
        parent = open_inside(node, entry.relative.parent_path());
    } catch (const BoardRefusal&) {
        return; // its folder is no longer there as it was
    }
    const Descriptor held(parent);
    const std::string name = entry.relative.filename();
    struct stat status {};
    // Device and inode together identify a file, so something else put under the same name is left
    // alone. A link is compared as itself, not as its target.
    if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        status.st_dev != entry.device || status.st_ino != entry.inode)
        return;
    unlinkat(parent, name.c_str(), entry.folder ? AT_REMOVEDIR : 0); // a folder only when empty
}

} // namespace

NodeFolder open_node_folder(const std::optional<fs::path>& directory)
{
    NodeFolder node;
    if (!directory) {
        node.directory = scratch_folder();
        node.scratch = true;
        return node;
    }
    node.directory = fs::absolute(*directory).lexically_normal();
    // Normalizing "/bbs/node1/" keeps the slash and leaves an empty filename, and parent_path then
    // gives "/bbs/node1". The root "/" has no relative path and stays as it is.
    if (node.directory.has_relative_path() && !node.directory.has_filename())
        node.directory = node.directory.parent_path(); // a trailing slash
    std::error_code error;
    fs::create_directories(node.directory.parent_path(), error);
    if (error)
        refuse(node.directory.parent_path(), error.message());
    // Only mkdir's own success proves that the folder is new. EEXIST passes here because
    // open_inside then refuses anything that is not a real folder.
    const bool made = mkdir(node.directory.c_str(), FOLDER_MODE) == 0;
    if (!made && errno != EEXIST)
        refuse(node.directory, std::strerror(errno));
    const Descriptor folder(open_inside(node, {}));
    // Recorded under an empty relative path and before anything else, which is how
    // clear_node_folder recognizes it.
    if (made)
        remember(node, {}, folder.fd, true);
    return node;
}

// Makes one level only, so the parent has to exist. A folder already there is used but not
// recorded, and so it survives clear_node_folder.
void make_node_subfolder(NodeFolder& node, const fs::path& relative)
{
    const Descriptor parent(open_inside(node, relative.parent_path()));
    const std::string name = relative.filename();
    const bool made = mkdirat(parent.fd, name.c_str(), FOLDER_MODE) == 0;
    if (!made && errno != EEXIST)
        refuse(node.directory / relative, std::strerror(errno));
    const Descriptor folder(open_inside(node, relative));
    if (made)
        remember(node, relative, folder.fd, true);
}

void write_node_file(NodeFolder& node, const fs::path& relative, std::string_view bytes)
{
    const fs::path path = node.directory / relative;
    const Descriptor parent(open_inside(node, relative.parent_path()));
    const std::string name = relative.filename();
    const Descriptor file(openat(parent.fd, name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FILE_MODE));
    if (file.fd < 0 && errno == EEXIST)
        refuse(path, "something is there already (a file or a link this call did not write): "
                     "it is left as it is");
    if (file.fd < 0)
        refuse(path, std::strerror(errno));
    // Recorded before the bytes are written, so a file left half written by a failure is still
    // taken away later.
    remember(node, relative, file.fd, false);
    write_all(file.fd, bytes, path);
    // EINVAL means that this kind of file cannot be synced, which is no loss of data.
    if (fsync(file.fd) != 0 && errno != EINVAL)
        refuse(path, std::strerror(errno));
}

void write_board_files(NodeFolder& node, Board board, const BoardCaller& caller,
                       const Door32Line& line, std::string_view networks_dat)
{
    const DropFile drop = board_drop_file(board, caller, node.directory, line);
    write_node_file(node, drop.name, drop.text);
    node.drop_file = node.directory / drop.name;
    if (board == Board::wwiv) {
        // The subfolder comes first, because write_node_file opens the parent folder and does not
        // create it.
        make_node_subfolder(node, "data");
        write_node_file(node, fs::path("data") / "NETWORKS.DAT", networks_dat);
    }
}

void clear_node_folder(const NodeFolder& node)
{
    if (node.scratch) {
        std::error_code ignored;
        fs::remove_all(node.directory, ignored); // links in it are removed, not followed
        return;
    }
    // Newest first, so that data/NETWORKS.DAT is gone before data itself is removed, which works
    // only on an empty folder.
    for (auto entry = node.made.rbegin(); entry != node.made.rend(); ++entry) {
        if (!entry->relative.empty())
            take_away(node, *entry);
    }
    // The first entry has an empty path only when open_node_folder made the folder. One that
    // existed before is never removed here.
    if (!node.made.empty() && node.made.front().relative.empty()) {
        struct stat status {};
        if (lstat(node.directory.c_str(), &status) == 0 &&
            status.st_dev == node.made.front().device && status.st_ino == node.made.front().inode)
            rmdir(node.directory.c_str()); // only when empty
    }
}

} // namespace kestrel
