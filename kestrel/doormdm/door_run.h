// One entry for every door: the whole start-up and ending in the order the
// statistics door uses, around the door's own body.
#pragma once

#include "kestrel/doormdm/drop_file_choice.h"
#include "kestrel/platform/failures.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

using DoorBody = std::function<void()>;

// Starts the door (the drop file CHAIN.TXT, DOOR.SYS, DORINFO1.DEF or
// DOOR32.SYS the command line names, by name or path), runs body and ends
// through door_shutdown; the exit status for main to return. A run-time
// failure before body or out of it (the door's own trap not taking it) is
// shown on the local screen, logged in the "Error >" form and ends the door.
int door_run(int argc, char** argv, std::string_view title, const DoorBody& body);

// The door's own arguments, in their order and each as given: argv after the
// program's name without the library's, the drop file (an argument naming
// CHAIN.TXT, DOOR.SYS, DORINFO1.DEF or DOOR32.SYS, alone or ending a path,
// in any case) and --line=VALUE. Boards put those anywhere on the command
// line, so a door reads its own here, not by their place in argv; the same
// before door_run and in its body.
std::vector<std::string> door_arguments(int argc, char** argv);

// The steps door_run is made of, in its order, for a door that puts steps of
// its own between them.

// The process around the door (arguments, the last resort for crashes,
// signals and the ending a long file read acts on, clock), the drop file
// chosen among kinds (its directory into the door context) and the sysop
// console, and the status line's colours (yellow on blue); the kind chosen.
DropFileKind door_start(int argc, char** argv, std::span<const DropFileKind> kinds);

// Reads the drop file and turns it into the line's settings: local when the
// caller's rate is 0 (for DOOR32.SYS, when it names no line), the port rate
// for CHAIN.TXT and DOOR.SYS with flow control above 2400 bit/s, the
// caller's rate for DORINFO1.DEF and DOOR32.SYS, port 0 as COM2, ANSI as the
// caller has it. Then the caller's time limit starts, the line opens with 8
// data bits, no parity and FOSSIL on (door_init), the status line is drawn
// and the idle limit runs in every wait.
void door_open_line(DropFileKind kind);

// What door_run's doors keep beyond the statistics door: the caller's time
// limit in every wait, and in a remote run the sysop's Alt keys acting at
// every wait.
void door_keep_time_and_sysop_keys();

// Runs steps to the door's end: the exit status door_shutdown gave (steps
// that return end through it), or a plain stop for a failure nothing caught
// (a standard exception as the run-time error it stands for).
int door_run_steps(std::string_view name, const DoorBody& steps);

// The plain stop: "<name> stopped: " and the failure's message, no door
// clean-up, exit status 1.
[[noreturn]] void door_stop_on_failure(std::string_view name, const RuntimeError& failure);

} // namespace kestrel
