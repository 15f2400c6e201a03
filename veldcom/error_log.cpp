/*
 * Turns the current error into one line of text, appends it to the log and then shuts the door
 * down.
 */
#include "veldcom/error_log.h"

#include "doormdm/door_context.h"
#include "platform/clock.h"
#include "platform/failures.h"
#include "platform/files.h"
#include "veldcom/file_services.h"
#include "veldcom/port.h"

std::string error_log_line()
{
    const ClockStamp now = clock_stamp();
    const std::string when = " Date >" + now.date + " " + now.time;
    // A shorter message counts as none, and error 53 then gives "Error > 53 File >" and the title.
    if (door.error_message.size() >= 2)
        return door.error_message + door.door_title + when;
    return "Error >" + signed_number_text(current_error_number()) + " File >" + door.door_title +
           when;
}

void log_error()
{
    const std::string line = error_log_line();
    // Must come before the open, or it would close the log as well.
    files_close_all();
    // One write of the whole line: nodes sharing the directory never
    // interleave their lines.
    const FileHandle log = file_open_append(ERROR_LOG_NAME);
    file_write(log, line + "\r\n");
    file_close(log);
    door_shutdown();
}
