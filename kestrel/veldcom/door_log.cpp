/*
 * Puts the date and time before a door's message and hands the line to log_append_line, which
 * locks the file and adds the CR LF.
 */
#include "kestrel/veldcom/door_log.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/sysop_notice.h"
#include "kestrel/veldcom/internal/error_log.h"

#include <string>

namespace kestrel {

void door_log(std::string_view text)
{
    const ClockStamp now = clock_stamp();
    log_append_line(door.log_name.empty() ? DEFAULT_DOOR_LOG_NAME : door.log_name,
                    now.date + " " + now.time + " " + visible_control_bytes(text));
}

} // namespace kestrel
