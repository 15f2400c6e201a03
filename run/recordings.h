// What kestrel-run records of a call: the raw bytes the caller received
// (--bytes), the call as the caller saw it, an asciicast v2 (--cast), and
// the screens (--screen and the like). Records go only to regular files,
// opened without blocking, and a record that could not be written whole is
// reported, never taken for written.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

// A record file; failure says why it is not whole (empty while it is).
struct RecordFile {
    std::filesystem::path path;
    int fd = -1;
    std::string failure;
};

struct Recordings {
    std::optional<RecordFile> bytes;
    std::optional<RecordFile> cast;
    std::chrono::steady_clock::time_point started;
    std::string cast_pending; // a character cut between two reads
};

// Opens (truncates) a record file: only a regular file or a new one, and
// never blocking (a FIFO or a device there is refused). Throws
// std::runtime_error naming the file and why.
RecordFile open_record(const std::filesystem::path& path);
void write_record(RecordFile& record, std::string_view bytes);
// Closes it; false (failure set) when it was not written whole.
bool close_record(RecordFile& record);
// A whole record written at once (a screen); the failure, or nothing.
std::optional<std::string> write_whole_record(const std::filesystem::path& path,
                                              std::string_view bytes);

// Opens the files asked for; the cast gets its header with title.
void open_recordings(Recordings& recordings, const std::optional<std::filesystem::path>& bytes,
                     const std::optional<std::filesystem::path>& cast, const std::string& title);
void record_received(Recordings& recordings, std::string_view raw);
// What the caller's terminal shows, in UTF-8.
void record_shown(Recordings& recordings, std::string_view utf8);
// Closes them; the failures, one a line ("" when all were written).
std::string close_recordings(Recordings& recordings);

// text as a JSON string, quotes included.
std::string json_string(std::string_view utf8);

} // namespace kestrel
