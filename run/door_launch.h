// The door started as a board starts it: its line handed over, the
// environment the board sets, its own output kept apart from the caller's.
#pragma once

#include "run/caller_line.h"

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace kestrel {

struct DoorChild {
    pid_t pid = -1;
    int output = -1; // the door's standard output and error, when not the line
    std::string output_text;
    bool ended = false;
    int status = 0;      // the exit status, or 128 + the signal that ended it
    std::string failure; // why it could not be started
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// kestrel-run's environment with these variables set (an empty value
// unsets the variable).
std::vector<std::string> door_environment(const Environment& settings);

// Starts command; failure says why it did not start.
DoorChild start_door(const std::vector<std::string>& command,
                     const std::vector<std::string>& environment, const CallerLine& line);

// True once the door has ended (status kept).
bool door_ended(DoorChild& door);
// Hands over what the door wrote on its own output; false when nothing came.
bool read_door_output(DoorChild& door);

} // namespace kestrel
