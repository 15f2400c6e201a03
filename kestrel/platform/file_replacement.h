// Atomic replacement: a file rewritten so that a reader sees the old one or
// the new one, never half of either.
#pragma once

#include "kestrel/platform/file_handles.h"

#include <string>

namespace kestrel {

// Replaces the file at path (exactly as given) with bytes, so that a reader
// sees the old file or the new one, never half of either: the bytes go into a
// new temporary file beside it (created exclusively, never through a link),
// which is then renamed over path. A link at path is replaced, not followed.
// On failure the temporary file is removed and the failure raised.
void file_replace(const std::string& path, const std::string& bytes);

// The same written a piece at a time: a handle on the new temporary file,
// for file_write; file_close_replacing renames it over path. Closed any
// other way (file_close, files_close_all, a failure on the way) it is
// removed and path stays as it was.
FileHandle file_open_replacement(const std::string& path);
void file_close_replacing(FileHandle handle);

} // namespace kestrel
