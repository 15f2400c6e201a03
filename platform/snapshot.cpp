#include "platform/snapshot.h"

#include "platform/failures.h"
#include "platform/glyphs.h"
#include "platform/process.h"
#include "platform/screen.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void append_hex_byte(std::string& out, std::uint8_t byte)
{
    constexpr char HEX_DIGITS[] = "0123456789abcdef";
    out.push_back(HEX_DIGITS[byte >> 4]);
    out.push_back(HEX_DIGITS[byte & 15]);
}

// 0 once every byte is written, else the errno of the failed write.
int write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// The temporary file gets the mode a plain create would have given.
void give_created_mode(int fd)
{
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

} // namespace

std::string screen_snapshot()
{
    const LocalScreen& screen = local_screen();
    std::string text = "KESTREL SCREEN 80x25\n";
    text += "cursor " + std::to_string(screen.cursor_row) + " " +
            std::to_string(screen.cursor_column) + (screen.cursor_shown ? " shown\n" : " hidden\n");
    text += "window " + std::to_string(screen.window_top) + " " +
            std::to_string(screen.window_bottom) + "\n";
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column)
            append_utf8(text, cp437_code_point(screen_cell(row, column).glyph));
        text.push_back('\n');
    }
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column)
            append_hex_byte(text, screen_cell(row, column).attribute);
        text.push_back('\n');
    }
    return text;
}

void screen_dump_to(const std::string& path)
{
    // Whoever watches the file never sees half a screen: the new one is
    // written beside it and renamed over it.
    std::filesystem::path target(path);
    std::filesystem::path directory = target.parent_path();
    if (directory.empty())
        directory = ".";
    std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        raise_errno_failure(errno);
    give_created_mode(fd);
    int failure = write_all(fd, screen_snapshot());
    if (close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && rename(temporary.c_str(), path.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        unlink(temporary.c_str());
        raise_errno_failure(failure);
    }
}

void screen_dump_if_asked()
{
    std::optional<std::string> path = process_env("KESTREL_SCREEN_DUMP");
    if (!path || path->empty())
        return;
    // Called on the way out: a snapshot that cannot be written is reported
    // (never to a caller on standard error), and the terminals are still
    // restored after it.
    try {
        screen_dump_to(*path);
    } catch (const RuntimeError& failure) {
        if (!process_stderr_is_line())
            std::fprintf(stderr, "kestrel: screen dump %s: %s\n", path->c_str(), failure.what());
    }
}
