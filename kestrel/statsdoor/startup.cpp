#include "kestrel/statsdoor/startup.h"

#include "kestrel/doormdm/door_run.h"
#include "kestrel/platform/failures.h"
#include "kestrel/statsdoor/fatal_report.h"
#include "kestrel/statsdoor/node_instance.h"
#include "kestrel/statsdoor/program_info.h"
#include "kestrel/statsdoor/stats_screen.h"

#include <exception>
#include <optional>
#include <string>

using namespace kestrel;

namespace {

// The door's own numbered errors are failures like any other here: they end
// in the fatal error report.
void numbered_error_is_failure(int number)
{
    raise_runtime_error(number);
}

} // namespace

// The library's start-up steps, with the node selection before the fatal
// error report is in force and the page in place of a door's body.
int kestrel_main(int argc, char** argv)
{
    if (const std::optional<int> status = answer_info_request(argc, argv))
        return *status;
    return door_run_steps(PROGRAM_NAME, [argc, argv] {
        // DOOR32.SYS too, so a board passing one gives the door its caller,
        // never the caller of a CHAIN.TXT found in the working directory.
        const DropFileKind kind = door_start(argc, argv, EVERY_DROP_FILE);
        // After the drop file is chosen: a numbered drop file lies beside
        // the named one.
        const bool node_copy = select_node_instance();
        const ChainTxtOrigin chain_origin = kind == DropFileKind::chain_txt || node_copy
                                                ? ChainTxtOrigin::this_call
                                                : ChainTxtOrigin::maybe_earlier_call;
        set_numbered_error_trap(numbered_error_is_failure);
        std::string error_stage;
        try {
            door_open_line(kind);
            show_statistics_screen(chain_origin, error_stage);
        } catch (const std::exception& failure) {
            fatal_error_report(runtime_error_for(failure), error_stage);
        }
    });
}
