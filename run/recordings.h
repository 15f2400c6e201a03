// What kestrel-run records of a call: the raw bytes the caller received
// (--bytes) and the call as the caller saw it, an asciicast v2 (--cast).
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

struct Recordings {
    std::optional<std::ofstream> bytes;
    std::optional<std::ofstream> cast;
    std::chrono::steady_clock::time_point started;
    std::string cast_pending; // a character cut between two reads
};

// Opens the files asked for (an empty path asks for none); the cast gets its
// header with title. Throws std::runtime_error when one cannot be written.
void open_recordings(Recordings& recordings, const std::optional<std::filesystem::path>& bytes,
                     const std::optional<std::filesystem::path>& cast, const std::string& title);
void record_received(Recordings& recordings, std::string_view raw);
// What the caller's terminal shows, in UTF-8.
void record_shown(Recordings& recordings, std::string_view utf8);

// text as a JSON string, quotes included.
std::string json_string(std::string_view utf8);

} // namespace kestrel
