#include "kestrel/veldcom/port.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/console.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/process.h"
#include "kestrel/platform/screen.h"
#include "kestrel/platform/signals.h"
#include "kestrel/platform/wait.h"
#include "kestrel/serial/serial.h"
#include "kestrel/veldcom/error_log.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/text_services.h"

#include <algorithm>

namespace kestrel {

namespace {

constexpr const char* CARRIER_DROPPED = "(**CARRIER DROPPED**)";
constexpr int CARRIER_DROPPED_COLOUR = 12;
constexpr int NORMAL_COLOUR = 7;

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

[[noreturn]] void refuse_line_rate()
{
    screen_newline();
    screen_write("Error Initializing Port!");
    door.error_message = "Invalid Baudrate Error!  ";
    log_error();
}

// The caller is gone: the sysop is told, the caller cannot be.
[[noreturn]] void end_on_carrier_loss()
{
    const int background = local_screen().background;
    screen_set_colour(CARRIER_DROPPED_COLOUR, background);
    screen_newline();
    screen_write(centre_text(CARRIER_DROPPED));
    screen_set_colour(NORMAL_COLOUR, background);
    files_close_all();
    door_shutdown();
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
        console_stdio_is_not_line();
        return;
    }
    if (!line_named && !is_accepted_rate(door.baud_rate))
        refuse_line_rate();
    // A port that does not open is not reported: writes to it fail and the
    // failed send is logged.
    serial_name_line(door.line_value);
    serial_open(door.port_number, door.irq, door.data_bits, door.parity, door.baud_rate,
                door.flow_control, door.use_fossil);
    door.port_state = "OPEN";
    door.local_mode = FLAG_OFF;
    serial_set_carrier_watch(1);
}

void door_shutdown()
{
    if (door.port_state == "OPEN")
        serial_close();
    files_close_all();
    screen_show_cursor(false);
    process_finish();
    throw DoorEnd{0};
}

std::int16_t carrier_check(std::int16_t trap)
{
    if (signals_end_requested())
        door_shutdown();
    if (door.local_mode) {
        // No caller to lose: a SIGHUP that is not the console's is the
        // board ending the door, as SIGTERM would; a console that hung up
        // leaves nobody to see the door or give it a key.
        if (wait_line_hung_up() || console_was_dropped())
            door_shutdown();
        return FLAG_ON;
    }
    if (door.carrier_watch_disabled)
        return FLAG_ON;
    if (serial_carrier_lost() == 0)
        return FLAG_ON;
    if (trap == 0)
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

void hang_up()
{
    serial_set_dtr(0);
    pause_seconds(1);
    serial_set_dtr(1);
    pause_seconds(1);
    serial_set_dtr(0);
    pause_seconds(1);
    serial_set_dtr(1);
}

void remote_send_char(std::string& ch)
{
    if (carrier_check(door.trap_events) == 0)
        return;
    if (ch.empty())
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    if (ch.size() > 1)
        ch.resize(1);
    const auto byte = static_cast<std::int16_t>(static_cast<unsigned char>(ch[0]));
    for (int tries = 0; tries < SEND_TRIES; ++tries) {
        if (serial_write_byte(byte) != 0)
            return;
    }
    // Writes cut short by a request to end, or by a line that hung up, are
    // not a failure of the line: they end the door as those always do.
    if (carrier_check(door.trap_events) == 0)
        return;
    door.error_message = "Error Writing Character to Com Port.  ";
    screen_write(door.error_message);
    screen_newline();
    log_error();
}

std::int16_t modem_status()
{
    return serial_modem_status();
}

} // namespace kestrel
