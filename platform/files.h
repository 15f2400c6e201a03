// Files as the door's run-time saw them: numbered handles, text lines, comma
// items and fixed records, and one "close all".
//
// Every open first looks the name up exactly and, when no such file exists,
// by a case-insensitive match of its last component in its directory (boards
// on Linux write chain.txt where the door asks for CHAIN.TXT); a file created
// reuses an existing case variant. Text reads take CR LF, LF and CR as line
// ends, a last line without one as a line, and Ctrl-Z as the end of the text;
// a line or item keeps at most its first 32,767 bytes. Nothing here blocks:
// only regular files are read, and files written are never written through
// a link. Failures throw RuntimeError (53 not found, 62 read past the end,
// 75 for a FIFO, device, socket, directory or link in a file's place, ...).
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

using FileHandle = int;

// The path an open of name would use: name itself when it exists or when no
// case variant does, else the variant.
std::string file_lookup(const std::string& name);

// Shared read: no lock is taken; other processes may go on using the file.
FileHandle file_open_read(const std::string& name);
// Creates or truncates.
FileHandle file_open_write(const std::string& name);
// Creates when absent; every write lands at the end (O_APPEND).
FileHandle file_open_append(const std::string& name);

// What a read does when it finds that the door has been asked to end
// (SIGTERM): the door installs its ending, so a read of a huge file does not
// keep it waiting. A read looks between chunks; nullptr: reads go on.
using FilesEndAction = void (*)();
void files_set_end_action(FilesEndAction action);

// True when no further byte of text is left (end of file or Ctrl-Z).
bool file_at_end(FileHandle handle);

// One line without its line end; past the end raises 62.
std::string file_read_line(FileHandle handle);

// One item of a comma- and line-separated file: leading blanks skipped; an
// item that begins with a double quote runs to the next double quote (the
// quotes are dropped, and the rest up to the separator is skipped); any other
// item ends at a comma or the line end and loses its trailing blanks; an
// empty line is an empty item. Past the end raises 62.
std::string file_read_item(FileHandle handle);

// The next size bytes exactly as stored (NUL and Ctrl-Z included); fewer
// left than size raises 62.
std::string file_read_record(FileHandle handle, std::size_t size);

// The bytes in one write; a short write (disk full) raises its failure.
void file_write(FileHandle handle, const std::string& bytes);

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
int files_open_count();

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

// True when both names (each looked up as an open would) are one existing
// file: the same inode, whatever the case of the names or a link between.
bool file_same(const std::string& name, const std::string& other);

// Length in bytes, or -1 when there is no such file.
std::int64_t file_length(const std::string& name);

// Removes the file; a missing file is not an error, any other failure raises.
void file_remove(const std::string& name);

// Memory files: file_open_read and file_length find a name provided here
// (exactly as given) before they look at the disk. They can be read only;
// writes, removals and lookups still go to the disk. A node instance keeps
// its copy of its drop file here, so that its reads are not taken from a
// file another node has replaced since; fuzz targets and tests hand readers
// their bytes this way without touching the disk.
void files_provide_memory(const std::string& name, std::string bytes);
void files_clear_memory();

// Every handle closed, every memory file gone, no end action.
void files_reset();

} // namespace kestrel
