#include "kestrel/veldcom/door_log.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/clock.h"

#include <string>

namespace kestrel {

namespace {

constexpr char DEL = 0x7F;

// A control byte as the caret and the letter terminals show for it.
std::string visible_text(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == DEL) {
            shown += '^';
            shown += static_cast<char>(byte ^ 0x40);
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace

void door_log(std::string_view text)
{
    const ClockStamp now = clock_stamp();
    const std::string line = now.date + " " + now.time + " " + visible_text(text) + "\r\n";
    const FileHandle log =
        file_open_append(door.log_name.empty() ? DEFAULT_DOOR_LOG_NAME : door.log_name);
    file_lock(log, FileLock::exclusive);
    file_append_whole(log, line);
    file_close(log);
}

} // namespace kestrel
