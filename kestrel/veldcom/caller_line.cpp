#include "kestrel/veldcom/caller_line.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/failures.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/platform/internal/wait.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/veldcom/door_end.h"
#include "kestrel/veldcom/error_log.h"
#include "kestrel/veldcom/internal/caller_line.h"
#include "kestrel/veldcom/internal/door_end.h"
#include "kestrel/veldcom/internal/output_route.h"
#include "kestrel/veldcom/internal/wait_rules.h"

namespace kestrel {

std::int16_t carrier_check(Flag trap)
{
    // Every output and wait comes here first: once the door has ended,
    // nothing more reaches the caller, whatever the door caught.
    end_door_again_if_ended();
    if (signals_end_requested())
        door_shutdown();
    // A hang-up found meanwhile is kept (the wait and the console hold it)
    // and acted on once the watch is on again, local or remote.
    if (door.carrier_watch_disabled)
        return FLAG_ON;
    if (output_route().caller == CallerSide::none) {
        // No caller to lose: a SIGHUP that is not the console's is the
        // board ending the door, as SIGTERM would; a console that hung up
        // leaves nobody to see the door or give it a key.
        if (wait_line_hung_up() || console_was_dropped())
            door_shutdown();
        return FLAG_ON;
    }
    if (serial_carrier_lost() == 0)
        return FLAG_ON;
    if (!trap)
        end_on_carrier_loss();
    raise_numbered_error(ERR_CARRIER_LOST);
    return FLAG_OFF;
}

void carrier_watch_off()
{
    serial_set_carrier_watch(0);
    door.carrier_watch_disabled = FLAG_ON;
}

void carrier_watch_on()
{
    serial_set_carrier_watch(1);
    door.carrier_watch_disabled = FLAG_OFF;
}

namespace {

// Up to SEND_TRIES writes, with no carrier test between them, while the line
// takes none of the bytes; how many it took.
std::size_t write_with_tries(std::string_view bytes)
{
    for (int tries = 0; tries < SEND_TRIES; ++tries)
        if (const std::size_t taken = serial_write_bytes(bytes); taken != 0)
            return taken;
    return 0;
}

// The line took nothing in all the tries.
void end_on_failed_write()
{
    // Writes cut short by a request to end, or by a line that hung up, are
    // not a failure of the line: they end the door as those always do.
    if (carrier_check(door.trap_events) == 0)
        return;
    // The caller's time ran out while the line took nothing: the door ends
    // as at any expired time (inside that ending the byte is lost).
    if (time_limit_passed()) {
        keep_wait_rules();
        return;
    }
    door.error_message = "Error Writing Character to Com Port.  ";
    screen_write(door.error_message);
    screen_newline();
    log_error();
}

} // namespace

void remote_send_char(std::string& ch)
{
    if (carrier_check(door.trap_events) == 0)
        return;
    if (ch.empty())
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    if (ch.size() > 1)
        ch.resize(1);
    if (write_with_tries(ch) == 0)
        end_on_failed_write();
}

void remote_send_run(std::string_view run)
{
    while (!run.empty()) {
        if (carrier_check(door.trap_events) == 0)
            return;
        const std::size_t taken = write_with_tries(run);
        if (taken == 0) {
            end_on_failed_write();
            return;
        }
        run.remove_prefix(taken);
    }
}

std::int16_t modem_status()
{
    return serial_modem_status();
}

} // namespace kestrel
