#include "kestrel/platform/snapshot.h"

#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/glyphs.h"
#include "kestrel/platform/process.h"
#include "kestrel/platform/screen.h"

#include <cstdio>

namespace kestrel {

namespace {

void append_hex_byte(std::string& out, std::uint8_t byte)
{
    constexpr char HEX_DIGITS[] = "0123456789abcdef";
    out.push_back(HEX_DIGITS[byte >> 4]);
    out.push_back(HEX_DIGITS[byte & 15]);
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
    // Glyphs and attributes go in separate blocks, so the glyph rows stay readable as plain text.
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column)
            append_utf8(text, cp437_code_point(screen_cell(row, column).glyph));
        text.push_back('\n');
    }
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        // Two digits a cell: the attribute of column c starts 2 * (c - 1) characters into its
        // line.
        for (int column = 1; column <= SCREEN_COLUMNS; ++column)
            append_hex_byte(text, screen_cell(row, column).attribute);
        text.push_back('\n');
    }
    return text;
}

void screen_dump_to(const std::string& path)
{
    // Whoever watches the file never sees half a screen.
    file_replace(path, screen_snapshot());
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
            std::fprintf(stderr, "%s: screen dump %s: %s\n", process_program_name().c_str(),
                         path->c_str(), failure.what());
    }
}

} // namespace kestrel
