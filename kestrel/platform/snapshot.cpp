#include "kestrel/platform/internal/snapshot.h"

#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/failures.h"
#include "kestrel/platform/internal/glyphs.h"
#include "kestrel/platform/internal/screen.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

namespace kestrel {

namespace {

void append_hex_byte(std::string& out, std::uint8_t byte)
{
    constexpr char HEX_DIGITS[] = "0123456789abcdef";
    out.push_back(HEX_DIGITS[byte >> 4]);
    out.push_back(HEX_DIGITS[byte & 15]);
}

// The snapshot goes only over a regular file or where nothing is: renamed
// over a device node, a FIFO or a link it would replace it (run as root with
// /dev/null, the system's /dev/null).
void require_regular_or_nothing(const std::string& path)
{
    struct stat found;
    if (::lstat(path.c_str(), &found) == 0) {
        if (!S_ISREG(found.st_mode))
            raise_runtime_error(ERR_PATH_ACCESS);
    } else if (errno != ENOENT) {
        raise_errno_failure(errno);
    }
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
    require_regular_or_nothing(path);
    // Whoever watches the file never sees half a screen.
    file_replace(path, screen_snapshot());
}

std::optional<std::string> screen_dump_if_asked()
{
    const char* path = std::getenv("KESTREL_SCREEN_DUMP");
    if (path == nullptr || *path == '\0')
        return std::nullopt;
    try {
        screen_dump_to(path);
    } catch (const RuntimeError& failure) {
        return std::string("screen dump ") + path + ": " + failure.what();
    }
    return std::nullopt;
}

} // namespace kestrel
