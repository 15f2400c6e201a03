/*
 * Cleans a caller's name and gives it a lasting number per board, kept in a text file that is only
 * appended to. user_number opens and locks the file, reads all of it and has find_user look for
 * the name; a name not found gets one more than the board's highest number. Names should come
 * through clean_caller_name first, since a tab or newline in one would break the line format.
 */
#include "serve/callers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

namespace {

// A descriptor closed when it goes out of scope.
struct OpenFile {
    explicit OpenFile(int fd_) : fd(fd_) {}
    ~OpenFile()
    {
        if (fd >= 0)
            close(fd);
    }
    // A copy would close the same descriptor a second time, perhaps after its number had been
    // given to another file.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
};

[[noreturn]] void fail(const std::string& path, const char* what)
{
    throw std::runtime_error(path + ": cannot " + what + ": " + std::strerror(errno));
}

std::string whole_file(int fd, const std::string& path)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail(path, "read");
        if (count == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

// The number of name on board in the file's text, and the board's highest.
int find_user(std::string_view text, const std::string& board, const std::string& name,
              int& highest)
{
    // Complete only when 0 is returned, since a match ends the search early. With main 1 Ann,
    // other 5 Bob and main 2 Cy in the file, a search for Dee on main leaves 2 here, and
    // user_number gives Dee 3.
    highest = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        if (tab1 == std::string_view::npos || tab2 == std::string_view::npos ||
            line.substr(0, tab1) != board)
            continue;
        const int number = std::atoi(std::string(line.substr(tab1 + 1, tab2 - tab1 - 1)).c_str());
        const std::string_view user = line.substr(tab2 + 1);
        // The lengths must agree first, or Ann would match the start of Anna.
        if (user.size() == name.size() && strncasecmp(user.data(), name.c_str(), name.size()) == 0)
            return number;
        highest = std::max(highest, number);
    }
    return 0;
}

} // namespace

std::string clean_caller_name(const std::string& raw)
{
    std::string name;
    for (const char c : raw) {
        const bool printable = c >= ' ' && c <= '~' && c != '/' && c != '\\';
        if (!printable || (c == ' ' && (name.empty() || name.back() == ' ')) ||
            (c == '.' && name.empty()))
            continue;
        name += c;
    }
    // Cut before the trailing blank is dropped, because the cut itself can leave a blank at the
    // end.
    if (name.size() > CALLER_NAME_LENGTH)
        name.resize(CALLER_NAME_LENGTH);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

int user_number(const std::string& user_file, const std::string& board, const std::string& name)
{
    const OpenFile file(
        open(user_file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.fd < 0)
        fail(user_file, "open");
    struct stat status {};
    if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        throw std::runtime_error(user_file + ": not a plain file");
    // Held from before the read until OpenFile closes the descriptor, so two new callers cannot
    // both see the same highest number and take the next one.
    if (flock(file.fd, LOCK_EX) != 0)
        fail(user_file, "lock");
    int highest = 0;
    const int known = find_user(whole_file(file.fd, user_file), board, name, highest);
    if (known > 0)
        return known;
    const int number = highest + 1;
    const std::string line = board + "\t" + std::to_string(number) + "\t" + name + "\n";
    if (write(file.fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        fail(user_file, "write");
    return number;
}

} // namespace kestrel
