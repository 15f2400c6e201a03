/*
 * Writes up to two records of a call, one of raw bytes and one of timed JSON lines.
 * open_recordings comes first, as it opens the files and sets the start from which record_shown
 * counts its times. A record that was not asked for stays an empty optional, and the calls for it
 * do nothing.
 */
#include "run/recordings.h"

#include "run/utf8_text.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace kestrel {

namespace {

std::ofstream opened(const std::filesystem::path& path)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
    return file;
}

} // namespace

std::string json_string(std::string_view utf8)
{
    std::string text = "\"";
    for (char byte : utf8) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '"' || byte == '\\') {
            text.push_back('\\');
            text.push_back(byte);
        } else if (code < 0x20 || code == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
            text += escaped;
        } else {
            text.push_back(byte);
        }
    }
    return text + "\"";
}

void open_recordings(Recordings& recordings, const std::optional<std::filesystem::path>& bytes,
                     const std::optional<std::filesystem::path>& cast, const std::string& title)
{
    // The steady clock does not jump when the system time is set, so event times cannot run
    // backwards.
    recordings.started = std::chrono::steady_clock::now();
    if (bytes)
        recordings.bytes = opened(*bytes);
    if (!cast)
        return;
    recordings.cast = opened(*cast);
    *recordings.cast << "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": "
                     << std::time(nullptr)
                     << ", \"env\": {\"TERM\": \"ansi\"}, \"title\": " << json_string(title)
                     << "}\n";
}

void record_received(Recordings& recordings, std::string_view raw)
{
    if (recordings.bytes)
        recordings.bytes->write(raw.data(), static_cast<std::streamsize>(raw.size()));
}

void record_shown(Recordings& recordings, std::string_view utf8)
{
    if (!recordings.cast)
        return;
    std::string whole;
    append_whole_utf8(whole, recordings.cast_pending, utf8);
    // Nothing is written while all there is so far is part of a character; it waits in
    // cast_pending for the next call.
    if (whole.empty())
        return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - recordings.started)
            .count();
    char time[32];
    // The fixed format avoids an exponent: a stream would by default write 0.00001 as 1e-05.
    std::snprintf(time, sizeof time, "%.6f", seconds);
    *recordings.cast << "[" << time << ", \"o\", " << json_string(whole) << "]\n";
}

} // namespace kestrel
