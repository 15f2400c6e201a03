// Files as the door's run-time saw them: numbered handles, text lines and
// fixed records, and one "close all" (the items, atomic replacement,
// case-insensitive lookup and memory files beside them: files.h).
//
// Every open looks its name up (file_lookup.h); a file created reuses an
// existing case variant. Text reads take CR LF, LF and CR as line ends, a
// last line without one as a line, and Ctrl-Z as the end of the text; a line
// keeps at most its first 32,767 bytes. Nothing here blocks: only regular
// files are read, and files written are never written through a link.
// Failures throw RuntimeError (53 not found, 62 read past the end, 75 for a
// FIFO, device, socket, directory or link in a file's place, ...).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrel {

using FileHandle = int;

// Shared read: no lock is taken; other processes may go on using the file.
FileHandle file_open_read(const std::string& name);
// Creates or truncates. What is truncated or appended to must be a regular
// file of one link (no link of either kind, no FIFO or device there), or the
// open fails with 75 before anything is cut.
FileHandle file_open_write(const std::string& name);
// Creates when absent; every write lands at the end (O_APPEND).
FileHandle file_open_append(const std::string& name);

// True when no further byte of text is left (end of file or Ctrl-Z).
bool file_at_end(FileHandle handle);

// One line without its line end; past the end raises 62.
std::string file_read_line(FileHandle handle);

// The next piece of text exactly as stored, for a display that keeps line
// ends: up to and including the next line end (LF, CR LF or a CR alone), or
// max_bytes of a longer line, never past a Ctrl-Z; empty at the end of the
// text. The one read that keeps more than 32,767 bytes of a line, in pieces.
std::string file_read_piece(FileHandle handle, std::size_t max_bytes);

// The next size bytes exactly as stored (NUL and Ctrl-Z included); fewer
// left than size raises 62.
std::string file_read_record(FileHandle handle, std::size_t size);

// The bytes in one write; a short write (disk full) raises its failure.
void file_write(FileHandle handle, const std::string& bytes);
// A line (or record) added to a file that nodes share, whole or not at all:
// on a handle from file_open_append under file_lock(handle,
// FileLock::exclusive), a write cut short (a full disk) is cut back to the
// file's length before it and its failure raised (61), so the file never
// holds part of the bytes and the next line appended starts a line.
void file_append_whole(FileHandle handle, const std::string& bytes);

// For a file that nodes share: an advisory lock on the whole file, held
// until the handle is closed. Shared to read (any number of nodes at once),
// exclusive to write (one node, and no reader meanwhile), so no node reads a
// line another is still writing or writes into another's. A lock that
// another node holds is waited for at most FILE_LOCK_WAIT_MS, then 70
// (Permission denied) is raised. A memory file needs none.
enum class FileLock { shared, exclusive };
constexpr int FILE_LOCK_WAIT_MS = 2000;
void file_lock(FileHandle handle, FileLock kind);

void file_close(FileHandle handle);
void files_close_all();

// Length in bytes, or -1 when there is no such file.
std::int64_t file_length(const std::string& name);

// Removes the file; a missing file is not an error, any other failure raises.
void file_remove(const std::string& name);

} // namespace kestrel
