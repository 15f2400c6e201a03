#include "kestrel/veldcom/error_log.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/sysop_notice.h"
#include "kestrel/veldcom/door_end.h"
#include "kestrel/veldcom/internal/error_log.h"
#include "kestrel/veldcom/numbers.h"

#include <utility>

namespace kestrel {

// The message, a drop file's lines or a path in it, and the title come from
// outside: shown visibly, so reading the log never drives the terminal and
// no text makes a line of its own.
std::string error_log_line()
{
    const ClockStamp now = clock_stamp();
    const std::string when = " Date >" + now.date + " " + now.time;
    const std::string title = visible_control_bytes(door.door_title);
    if (door.error_message.size() >= 2)
        return visible_control_bytes(door.error_message) + title + when;
    return "Error >" + signed_number_text(current_error_number()) + " File >" + title + when;
}

void log_append_line(const std::string& name, const std::string& line)
{
    const FileHandle log = file_open_append(name);
    file_lock(log, FileLock::exclusive);
    file_append_whole(log, line + "\r\n");
    file_close(log);
}

void log_error()
{
    const std::string line = error_log_line();
    files_close_all();
    log_append_line(ERROR_LOG_NAME, line);
    door_shutdown();
}

void log_note(const std::string& message)
{
    const std::string kept = std::exchange(door.error_message, message + "  ");
    const std::string line = error_log_line();
    door.error_message = kept;
    try {
        log_append_line(ERROR_LOG_NAME, line);
    } catch (const RuntimeError&) {
        // The note is not worth ending the call for.
    }
}

} // namespace kestrel
