/*
 * Writes a call's records to disk and keeps the first failure of each instead of stopping the
 * call. A record is opened by open_record, which throws, then filled by write_record and ended by
 * close_record, which both leave their errors in the RecordFile. open_recordings must come first,
 * as it sets the start from which the cast's times are counted. After that the raw bytes and the
 * shown text go to separate files, and close_recordings gathers what went wrong.
 */
#include "run/recordings.h"

#include "run/utf8_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

RecordFile open_record(const std::filesystem::path& path)
{
    // Asked before opening, because opening a device or FIFO can itself have an effect. A path
    // that does not exist passes, and O_CREAT makes the file.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw std::runtime_error("cannot write " + path.string() + ": not a regular file");
    // O_NONBLOCK: a FIFO put there since is not waited for either.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    std::string why;
    // The type is asked again of the open descriptor, since the path may have changed after stat.
    // The file is emptied only after that, so O_TRUNC must not move into open.
    if (fd >= 0 && fstat(fd, &status) == 0 && !S_ISREG(status.st_mode))
        why = "not a regular file";
    else if (fd < 0 || ftruncate(fd, 0) != 0)
        why = std::strerror(errno);
    if (why.empty())
        return {path, fd, ""};
    // The reason is already copied into why, so close may change errno.
    if (fd >= 0)
        close(fd);
    throw std::runtime_error("cannot write " + path.string() + ": " + why);
}

// A short write goes on with the rest: when 4 of 10 bytes are taken, the next write offers 6. Once
// failure is set, later calls write nothing, so no gap is followed by more data.
void write_record(RecordFile& record, std::string_view bytes)
{
    while (!bytes.empty() && record.failure.empty()) {
        const ssize_t count = write(record.fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 sets no errno, so a full disk is given as the reason.
        if (count <= 0)
            record.failure = "cannot write " + record.path.string() + ": " +
                             std::strerror(count < 0 ? errno : ENOSPC);
        else
            bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

bool close_record(RecordFile& record)
{
    if (record.fd >= 0 && close(record.fd) != 0 && record.failure.empty())
        record.failure = "cannot write " + record.path.string() + ": " + std::strerror(errno);
    // With -1 here a second close does nothing and returns the same result.
    record.fd = -1;
    return record.failure.empty();
}

std::optional<std::string> write_whole_record(const std::filesystem::path& path,
                                              std::string_view bytes)
{
    try {
        RecordFile record = open_record(path);
        write_record(record, bytes);
        if (close_record(record))
            return std::nullopt;
        return record.failure;
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
}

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
    recordings.started = std::chrono::steady_clock::now();
    if (bytes)
        recordings.bytes = open_record(*bytes);
    if (!cast)
        return;
    recordings.cast = open_record(*cast);
    write_record(*recordings.cast,
                 "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": " +
                     std::to_string(std::time(nullptr)) +
                     ", \"env\": {\"TERM\": \"ansi\"}, \"title\": " + json_string(title) + "}\n");
}

void record_received(Recordings& recordings, std::string_view raw)
{
    if (recordings.bytes)
        write_record(*recordings.bytes, raw);
}

void record_shown(Recordings& recordings, std::string_view utf8)
{
    if (!recordings.cast)
        return;
    std::string whole;
    append_whole_utf8(whole, recordings.cast_pending, utf8);
    // When only part of a character has come there is no event to write yet.
    if (whole.empty())
        return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - recordings.started)
            .count();
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", seconds);
    write_record(*recordings.cast,
                 std::string("[") + time + ", \"o\", " + json_string(whole) + "]\n");
}

std::string close_recordings(Recordings& recordings)
{
    std::string failures;
    for (std::optional<RecordFile>* record : {&recordings.bytes, &recordings.cast}) {
        if (*record && !close_record(**record))
            failures += (*record)->failure + "\n";
    }
    return failures;
}

} // namespace kestrel
