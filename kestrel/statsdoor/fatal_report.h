// The door's one error handler: a run-time failure from the drop file on
// ends here, in a short page for the caller and the sysop, and the door ends
// cleanly.
#pragma once

#include "kestrel/platform/failures.h"

#include <array>
#include <string>

constexpr const char* SEPARATOR = "-------------------------";
constexpr std::array<const char*, 4> FATAL_HINT_LINES = {
    "1. Network Files do not exist",
    "2. WWIV was improperly installed (or Non-WWIV BBS)",
    "3. Two nodes loaded at 100% same time",
    "4. Invalid COM port, Do not clone com ports",
};
constexpr int HINT_PAUSE_SECONDS = 2;
constexpr int STAGE_PAUSE_SECONDS = 6;

// Prints the report where the cursor stands, with the stage of the page at
// which the failure came, and ends through door_shutdown. A second failure
// while it runs stops the program plainly.
[[noreturn]] void fatal_error_report(const kestrel::RuntimeError& failure,
                                     const std::string& error_stage);

// The stop for a failure no handler catches: a plain message naming it, no
// door clean-up.
[[noreturn]] void stop_on_uncaught_failure(const kestrel::RuntimeError& failure);
