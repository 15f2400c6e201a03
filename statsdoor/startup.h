// The statistics door's entry: start-up in its fixed order, then the page.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* PROGRAM_VERSION = "3.00";

// 1 CHAIN.TXT, 2 DOOR.SYS, 3 DORINFO1.DEF for the upper-cased command line:
// of the names it holds, the one tested last wins.
std::int16_t drop_file_kind_for(const std::string& upper_command_line);

// Runs the whole door; returns the exit status of the process.
int kestrel_main(int argc, char** argv);
