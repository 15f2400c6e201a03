#include "kestrel/veldcom/door_lifecycle.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/platform/internal/sysop_notice.h"
#include "kestrel/platform/internal/wait.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/door_end.h"
#include "kestrel/veldcom/error_log.h"
#include "kestrel/veldcom/internal/door_lifecycle.h"
#include "kestrel/veldcom/internal/error_log.h"
#include "kestrel/veldcom/internal/keys.h"
#include "kestrel/veldcom/keys.h"

#include <algorithm>

namespace kestrel {

namespace {

bool is_accepted_rate(std::int32_t baud)
{
    return std::find(ACCEPTED_LINE_RATES.begin(), ACCEPTED_LINE_RATES.end(), baud) !=
           ACCEPTED_LINE_RATES.end();
}

[[noreturn]] void show_library_banner()
{
    screen_clear();
    screen_newline();
    screen_newline();
    screen_write(library_banner());
    screen_newline();
    files_close_all();
    door_shutdown();
}

constexpr const char* UNSEEN_LOCAL_RUN =
    "a local run needs the sysop's terminal, and standard output is none: run it in a "
    "terminal or name one with KESTREL_CONSOLE=/dev/tty...";

[[noreturn]] void log_line_failure(const std::string& why)
{
    door.error_message = why + "  ";
    sysop_notice_write(door.error_message + "\r\n");
    log_error();
}

[[noreturn]] void refuse_line_rate()
{
    sysop_notice_write("\r\nError Initializing Port!");
    door.error_message = "Invalid Baudrate Error!  ";
    log_error();
}

} // namespace

std::string library_banner()
{
    return std::string("VELDCOM door library ") + KESTREL_VERSION;
}

void door_init()
{
    if (process_command_line_upper().find(LIBRARY_ID_SWITCH) != std::string::npos)
        show_library_banner();
    // A line the drop file names (a socket, standard input/output) carries a
    // caller whatever rate the board wrote.
    const bool line_named = !door.line_value.empty();
    if (door.baud_rate == 0 && !line_named) {
        door.local_mode = FLAG_ON;
        console_run_is_local();
        // Nothing would be drawn and no key read until the time ran out.
        if (console_unseen())
            process_stop_plainly(UNSEEN_LOCAL_RUN);
        return;
    }
    if (!line_named && !is_accepted_rate(door.baud_rate))
        refuse_line_rate();
    // A port that does not open is not reported: writes to it fail and the
    // failed send is logged. A line that says why (a connection refused) is
    // logged with its reason at once.
    serial_name_line(door.line_value);
    serial_open(door.port_number, door.irq, door.data_bits, door.parity, door.baud_rate,
                door.flow_control, door.use_fossil.value());
    if (!serial_line_failure().empty())
        log_line_failure(serial_line_failure());
    if (!console_refusal().empty())
        log_note(console_refusal());
    // The sysop's keys act while the caller reads nothing too.
    wait_set_stalled_keys(take_keys_while_output_waits);
    door.port_state = "OPEN";
    door.local_mode = FLAG_OFF;
    serial_set_carrier_watch(1);
    // A signal while the line opened (a tcp: line's connect, cut short)
    // ends the door here as in every wait, with nothing to log.
    if (signals_end_requested() || wait_line_hung_up())
        carrier_check(door.trap_events);
}

void hang_up()
{
    // A line without modem lines ends the call itself and is lost from here;
    // with them, dropping DTR ends it. The carrier check in the first pause
    // then ends the door either way.
    serial_hang_up();
    serial_set_dtr(0);
    pause_seconds(1);
    serial_set_dtr(1);
    pause_seconds(1);
    serial_set_dtr(0);
    pause_seconds(1);
    serial_set_dtr(1);
}

} // namespace kestrel
