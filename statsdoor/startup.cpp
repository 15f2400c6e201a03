#include "statsdoor/startup.h"

#include "doormdm/chain_txt.h"
#include "doormdm/door_context.h"
#include "doormdm/door_sys.h"
#include "doormdm/dorinfo.h"
#include "doormdm/status_line.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failures.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "statsdoor/fatal_report.h"
#include "statsdoor/node_instance.h"
#include "statsdoor/stats_screen.h"
#include "veldcom/port.h"

#include <algorithm>

namespace {

enum DropFileKind : std::int16_t {
    DROP_CHAIN_TXT = 1,
    DROP_DOOR_SYS = 2,
    DROP_DORINFO = 3,
};

constexpr std::int32_t FLOW_CONTROL_ABOVE = 2400;
constexpr std::int16_t DEFAULT_COM_PORT = 2;

// Reads the drop file of the kind named and turns its rates into the port
// settings: the port rate for CHAIN.TXT and DOOR.SYS, the caller's rate for
// DORINFO1.DEF, local whenever the caller's rate is 0.
void read_drop_file_of_kind(std::int16_t kind)
{
    if (kind == DROP_DORINFO) {
        std::int16_t dorinfo_number = 1;
        read_dorinfo(dorinfo_number);
        door.baud_rate = door.caller_baud;
    } else {
        if (kind == DROP_DOOR_SYS)
            read_door_sys();
        else
            read_chain_txt();
        door.baud_rate = door.port_speed;
    }
    if (door.caller_baud == 0) {
        door.baud_rate = 0;
        door.local_mode = FLAG_ON;
    }
    if (kind != DROP_DORINFO && door.port_speed > FLOW_CONTROL_ABOVE)
        door.flow_control = 3;
}

void set_line_parameters()
{
    door.direct_local_output = FLAG_ON;
    door.status_line_on = FLAG_ON;
    door.port_number = door.com_port;
    door.use_fossil = 1;
    door.error_message.clear();
    door.parity = 0;
    door.data_bits = 8;
    door.irq = 0;
}

// The door's own numbered errors are failures like any other here: they end
// in the fatal error report.
void numbered_error_is_failure(int number)
{
    raise_runtime_error(number);
}

// Start-up from the drop file on; it ends in the statistics page.
[[noreturn]] void run_door_call(std::string& error_stage)
{
    std::int16_t kind = drop_file_kind_for(process_command_line_upper());
    read_drop_file_of_kind(kind);
    if (door.com_port == 0)
        door.com_port = DEFAULT_COM_PORT;
    door.ansi_enabled = door.caller_ansi;
    start_time_limit(door.seconds_left);
    set_line_parameters();
    door_init();
    draw_status_line();
    show_statistics_screen(error_stage);
}

std::string drop_file_name(std::int16_t kind)
{
    switch (kind) {
    case DROP_DOOR_SYS:
        return DOOR_SYS_NAME;
    case DROP_DORINFO:
        return dorinfo_name(1);
    default:
        return CHAIN_TXT_NAME;
    }
}

[[noreturn]] void run_door()
{
    door.status_fg = 14;
    door.status_bg = 1;
    // Before the node instance: a numbered drop file lies beside the named one.
    door.drop_file_directory = drop_file_directory_on_command_line();
    select_node_instance();
    set_numbered_error_trap(numbered_error_is_failure);
    std::string error_stage;
    try {
        run_door_call(error_stage);
    } catch (const std::exception& failure) {
        fatal_error_report(runtime_error_for(failure), error_stage);
    }
}

} // namespace

std::int16_t drop_file_kind_for(const std::string& searched)
{
    std::int16_t kind = DROP_CHAIN_TXT;
    if (searched.find("CHAIN.TXT") != std::string::npos)
        kind = DROP_CHAIN_TXT;
    if (searched.find("DOOR.SYS") != std::string::npos)
        kind = DROP_DOOR_SYS;
    if (searched.find("DORINFO1.DEF") != std::string::npos)
        kind = DROP_DORINFO;
    return kind;
}

std::string drop_file_directory_on_command_line()
{
    // The names are searched for in the upper-cased command line; the same
    // text with its case kept gives the path.
    const std::string searched = process_command_line_upper();
    const std::string& command_line = process_command_line();
    const std::string as_written = command_line.substr(command_line.size() - searched.size());
    const std::string name = drop_file_name(drop_file_kind_for(searched));
    std::string directory;
    for (std::size_t start = 0; start < searched.size();) {
        const std::size_t end = std::min(searched.find(' ', start), searched.size());
        const std::string word = searched.substr(start, end - start);
        const std::size_t slash = word.rfind('/');
        const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
        if (word.compare(name_start, std::string::npos, name) == 0)
            directory = as_written.substr(start, name_start);
        start = end + 1;
    }
    return directory;
}

int kestrel_main(int argc, char** argv)
{
    process_set_arguments(argc, argv);
    process_install_last_resort();
    signals_install();
    files_set_end_action(door_shutdown);
    clock_mark_start();
    console_open(ConsoleChoice::from_environment);
    try {
        run_door();
    } catch (const DoorEnd& end) {
        return end.exit_status;
    } catch (const std::exception& failure) {
        // Before the fatal error report is in force (the node selection),
        // or after it gave the door back.
        stop_on_uncaught_failure(runtime_error_for(failure));
    }
}
