/*
 * Prints a timed error page through the door's output and then ends the door, holding the
 * failure's number as the current error number while the page is printed.
 */
#include "kestrel/statsdoor/fatal_report.h"
#include "kestrel/platform/internal/failures.h"

#include "kestrel/doormdm/door_run.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/keyboard_pause.h"
#include "kestrel/statsdoor/program_info.h"
#include "kestrel/veldcom/door_end.h"
#include "kestrel/veldcom/output.h"

using namespace kestrel;

namespace {

void print_line(const std::string& text)
{
    door_print(text);
    door_newline();
}

void print_report(const std::string& error_stage)
{
    const ClockStamp now = clock_stamp();
    print_line("ERROR " + now.date + " " + now.time);
    print_line(SEPARATOR);
    for (const char* hint : FATAL_HINT_LINES)
        print_line(hint);
    print_line(SEPARATOR);
    // Only a key on the local keyboard cuts the pauses short.
    keyboard_pause_seconds(HINT_PAUSE_SECONDS);
    // No newline yet, so the cursor rests at the end of this text during the pause.
    door_print("Error Caused by " + error_stage);
    keyboard_pause_seconds(STAGE_PAUSE_SECONDS);
    door_newline();
    door_print("Ending program");
}

} // namespace

void fatal_error_report(const RuntimeError& failure, const std::string& error_stage)
{
    set_current_error_number(failure.number);
    try {
        print_report(error_stage);
    } catch (const std::exception& second_failure) {
        // Never returns, so the number is not reset and door_shutdown is not reached; the stop
        // names the second failure, not the first.
        stop_on_uncaught_failure(runtime_error_for(second_failure));
    }
    // Must come before door_shutdown, as nothing after that call runs.
    set_current_error_number(0);
    door_shutdown();
}

void stop_on_uncaught_failure(const RuntimeError& failure)
{
    door_stop_on_failure(PROGRAM_NAME, failure);
}
