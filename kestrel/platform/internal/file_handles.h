// The handles' insides, for the other file modules, and their reset.
#pragma once

#include "kestrel/platform/file_handles.h"
#include "kestrel/platform/internal/file_lookup.h"
#include "kestrel/platform/internal/memory_files.h"

#include <map>
#include <vector>

namespace kestrel {

// What a read does when it finds that the door has been asked to end
// (SIGTERM), and a lock wait when it finds that or a SIGHUP not yet looked
// at: the door installs what its waits do then, so neither a read of a huge
// file nor a lock another node holds keeps it waiting. A read looks between
// chunks, a lock wait between tries; nullptr: they go on.
using FilesEndAction = void (*)();

void files_set_end_action(FilesEndAction action);

// An open file as the handles keep it.
// Files are read a chunk at a time, so a large file never sits in memory.
constexpr std::size_t FILE_READ_CHUNK = 16384;

struct OpenFile {
    int fd = -1; // -1 for a memory file, whose bytes are all in buffer
    std::vector<char> buffer;
    std::size_t next = 0;                // first unread byte in buffer
    std::size_t end = 0;                 // one past the last byte read into buffer
    std::size_t chunk = FILE_READ_CHUNK; // bytes a read asks for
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

int files_open_count();
} // namespace kestrel
