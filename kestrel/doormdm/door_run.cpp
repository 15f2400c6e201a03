/*
 * Carries a door call from its arguments to its exit status. door_start prepares the process,
 * picks the drop file and opens the console; door_open_line reads that file into the shared door
 * record, derives the line's settings from it and starts the port; door_keep_time_and_sysop_keys
 * then switches on the limits and the sysop's keys before the body runs. The steps must keep this
 * order, since each relies on what earlier ones left in the record. door_run_steps wraps them all
 * and turns a DoorEnd into the exit status.
 */
#include "kestrel/doormdm/door_run.h"

#include "kestrel/doormdm/chain_txt.h"
#include "kestrel/doormdm/door32_sys.h"
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/door_sys.h"
#include "kestrel/doormdm/dorinfo.h"
#include "kestrel/doormdm/internal/drop_file_choice.h"
#include "kestrel/doormdm/internal/status_line.h"
#include "kestrel/doormdm/internal/sysop_keys.h"
#include "kestrel/doormdm/status_line.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/failures.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/serial/internal/line_choice.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/door_end.h"
#include "kestrel/veldcom/door_lifecycle.h"
#include "kestrel/veldcom/error_log.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

namespace {

constexpr std::int16_t STATUS_FOREGROUND = 14; // yellow
constexpr std::int16_t STATUS_BACKGROUND = 1;  // blue
constexpr std::int32_t FLOW_CONTROL_ABOVE = 2400;
constexpr std::int16_t FLOW_BOTH = 3; // XON/XOFF and RTS/CTS
constexpr std::int16_t DEFAULT_COM_PORT = 2;
constexpr std::int16_t DATA_BITS = 8;

// What a file read or a lock wait does on SIGTERM or SIGHUP: what every wait
// does (the door ends; a hang-up is a lost carrier, or the trap's 255).
void end_if_signalled()
{
    carrier_check(door.trap_events);
}

// The drop file's reader; the rate the port opens at.
void read_for_line(DropFileKind kind)
{
    // Two kinds return early with the caller's rate as the port's; the other two break out to take
    // port_speed below the switch.
    switch (kind) {
    case DropFileKind::dorinfo:
        read_dorinfo(DORINFO_NUMBER);
        door.baud_rate = door.caller_baud;
        return;
    case DropFileKind::door32_sys:
        read_door32_sys();
        door.baud_rate = door.caller_baud;
        return;
    case DropFileKind::door_sys:
        read_door_sys();
        break;
    case DropFileKind::chain_txt:
        read_chain_txt();
        break;
    }
    door.baud_rate = door.port_speed;
}

// DOOR32.SYS says by its comm type whether a caller is on a line; the
// others by a caller's rate of 0.
bool runs_locally(DropFileKind kind)
{
    // The comm type alone does not settle it: type 0 with the handle of a connected socket 5
    // yields "telnet:5", so that run is not local.
    if (kind == DropFileKind::door32_sys)
        return door.line_value.empty();
    return door.caller_baud == 0;
}

bool names_port_rate(DropFileKind kind)
{
    return kind == DropFileKind::chain_txt || kind == DropFileKind::door_sys;
}

// Runs after the drop file is read, because port_number copies com_port with its default already
// filled in.
void set_line_parameters()
{
    door.direct_local_output = FLAG_ON;
    door.status_line_on = FLAG_ON;
    door.port_number = door.com_port;
    door.use_fossil = 1;
    door.error_message.clear();
    door.parity = 0;
    door.data_bits = DATA_BITS;
    door.irq = 0;
}

void set_status_colours()
{
    door.status_fg = STATUS_FOREGROUND;
    door.status_bg = STATUS_BACKGROUND;
}

// The drop file turned into the line's settings.
void read_drop_file_for_line(DropFileKind kind)
{
    read_for_line(kind);
    // Must follow read_for_line, which would otherwise overwrite the zero rate with the file's.
    if (runs_locally(kind)) {
        door.baud_rate = 0;
        door.local_mode = FLAG_ON;
    }
    // The comparison is strict: 2400 leaves flow_control as it was, 9600 sets it to 3.
    if (names_port_rate(kind) && door.port_speed > FLOW_CONTROL_ABOVE)
        door.flow_control = FLOW_BOTH;
    if (door.com_port == 0)
        door.com_port = DEFAULT_COM_PORT;
    door.ansi_enabled = door.caller_ansi;
}

// The failure's number goes to the log's number form.
[[noreturn]] void end_on_failure(const RuntimeError& failure)
{
    set_current_error_number(failure.number);
    screen_write("Error " + std::to_string(failure.number) + ": " + failure.what());
    screen_newline();
    door.error_message.clear();
    log_error();
}

} // namespace

int door_run(int argc, char** argv, std::string_view title, const DoorBody& body)
{
    // The inner try covers only what follows door_start, so a failure there is shown on the screen
    // and logged; one in door_start itself goes to door_stop_on_failure.
    return door_run_steps(title, [&] {
        const DropFileKind kind = door_start(argc, argv, EVERY_DROP_FILE);
        door.door_title = title;
        try {
            door_open_line(kind);
            door_keep_time_and_sysop_keys();
            body();
        } catch (const std::exception& failure) {
            end_on_failure(runtime_error_for(failure));
        }
    });
}

// Keeps the order given and skips argv[0]: "CHAIN.TXT welcome.ans" leaves just "welcome.ans", and
// an empty result means the door should use its defaults.
std::vector<std::string> door_arguments(int argc, char** argv)
{
    const auto names_a_drop_file = [](std::string_view argument) {
        return std::any_of(
            EVERY_DROP_FILE.begin(), EVERY_DROP_FILE.end(),
            [argument](DropFileKind kind) { return argument_names_drop_file(argument, kind); });
    };
    std::vector<std::string> own;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!process_is_line_argument(argument) && !names_a_drop_file(argument))
            own.emplace_back(argument);
    }
    return own;
}

DropFileKind door_start(int argc, char** argv, std::span<const DropFileKind> kinds)
{
    // Comes first, before later steps can open descriptors of their own and blur which ones the
    // door was started with.
    process_note_descriptors_held_at_start();
    process_set_arguments(argc, argv);
    process_install_last_resort();
    signals_install();
    files_set_end_action(end_if_signalled);
    clock_mark_start();
    // The kind must be known before the console opens, as it decides whether "stdio" joins the
    // possible lines.
    const DropFileKind kind = choose_drop_file(kinds);
    std::vector<std::string> lines = serial_possible_lines();
    // DOOR32.SYS may name standard input/output as the caller's line.
    if (kind == DropFileKind::door32_sys)
        lines.emplace_back("stdio");
    console_open(ConsoleChoice::from_environment, lines);
    set_status_colours();
    return kind;
}

void door_open_line(DropFileKind kind)
{
    read_drop_file_for_line(kind);
    // Needs seconds_left from the drop file; before the read it would still be 0.
    start_time_limit(door.seconds_left);
    set_line_parameters();
    // The port settings must be complete by now, as door_init takes no arguments and finds them in
    // the record.
    door_init();
    draw_status_line();
    keep_limits_in_waits(false);
}

void door_keep_time_and_sysop_keys()
{
    keep_limits_in_waits(true);
    // Until this is set the pointer is null and the sysop's keys go to the door; a program built
    // from the separate steps can leave this one out to keep them.
    door.wait_rules.sysop_key = act_on_sysop_key;
}

// The only value returned is the status a DoorEnd carries, so steps that finish normally still end
// through door_shutdown.
int door_run_steps(std::string_view name, const DoorBody& steps)
{
    try {
        steps();
        door_shutdown();
    } catch (const DoorEnd& end) {
        return end.exit_status;
    } catch (const std::exception& failure) {
        door_stop_on_failure(name, runtime_error_for(failure));
    }
}

void door_stop_on_failure(std::string_view name, const RuntimeError& failure)
{
    process_stop_plainly(std::string(name) + " stopped: " + failure.what());
}

} // namespace kestrel
