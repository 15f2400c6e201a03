// The sysop snapshot: the local screen written to the file KESTREL_SCREEN_DUMP
// names, for outside checks of what the sysop saw.
#pragma once

#include <optional>
#include <string>

namespace kestrel {

// The snapshot text: header, cursor, window, 25 rows of glyphs in UTF-8 and
// 25 rows of attribute bytes in hex.
std::string screen_snapshot();

// Replaces the file atomically (temporary file, then rename), only where a
// regular file or nothing is: a device node, FIFO, socket, directory or link
// at path is left as it is, and the dump fails with 75.
void screen_dump_to(const std::string& path);

// Writes the snapshot when KESTREL_SCREEN_DUMP is set; every way out calls it
// (process_finish). Returns what went wrong, for the caller to report.
std::optional<std::string> screen_dump_if_asked();

} // namespace kestrel
