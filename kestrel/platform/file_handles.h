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

#include "kestrel/platform/file_lookup.h"
#include "kestrel/platform/memory_files.h"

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

// What a read does when it finds that the door has been asked to end
// (SIGTERM): the door installs its ending, so a read of a huge file does not
// keep it waiting. A read looks between chunks; nullptr: reads go on.
using FilesEndAction = void (*)();
void files_set_end_action(FilesEndAction action);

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
// The same for a file appended to under an exclusive file_lock: a write cut
// short is cut back to the file's length before it, so the file never holds
// part of the bytes.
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
int files_open_count();

// Length in bytes, or -1 when there is no such file.
std::int64_t file_length(const std::string& name);

// Removes the file; a missing file is not an error, any other failure raises.
void file_remove(const std::string& name);

// An open file as the handles keep it.
struct OpenFile {
    int fd = -1; // -1 for a memory file, whose bytes are all in buffer
    std::vector<char> buffer;
    std::size_t next = 0; // first unread byte in buffer
    std::size_t end = 0;  // one past the last byte read into buffer
    // A replacement: its temporary file, renamed over replaces once whole.
    std::string temporary;
    std::string replaces;
    bool operator==(const OpenFile&) const = default;
};

// For the other file modules (items, replacement): the open file behind a
// handle (5 when none is open), a file given a handle, and the reading of
// text bytes.
OpenFile& file_opened(FileHandle handle);
// The lowest free number, as the PC's run-time handed them out.
FileHandle file_register(OpenFile file);
// An empty name, or one holding NUL, raises 64.
void file_check_name(const std::string& name);
// The next byte without taking it; -1 at the end of the file.
int file_peek_byte(OpenFile& file);
// True at the end of the file or at a Ctrl-Z.
bool file_text_at_end(OpenFile& file);
bool file_is_line_end(char c);
// The bytes up to (not including) the first one stop accepts, or up to the
// end of the text; beyond 32,767 they are passed over, not kept.
std::string file_take_until(OpenFile& file, bool (*stop)(char));
// CR LF, a lone LF or a lone CR.
void file_take_line_end(OpenFile& file);

// All the handles keep.
struct FilesState {
    std::map<FileHandle, OpenFile> open;
    FilesEndAction end_action = nullptr;
    bool operator==(const FilesState&) const = default;
};

// Every handle closed, every memory file gone, no end action.
void files_reset();
// To read, for the reset's test.
const FilesState& files_state();

} // namespace kestrel
