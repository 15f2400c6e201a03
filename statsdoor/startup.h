// The statistics door's entry: start-up in its fixed order, then the page.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* PROGRAM_VERSION = "3.00";

// 1 CHAIN.TXT, 2 DOOR.SYS, 3 DORINFO1.DEF for the upper-cased command line:
// of the names it holds, the one tested last wins.
std::int16_t drop_file_kind_for(const std::string& upper_command_line);

// The directory of the drop file when the program's command line names it by
// path (kestrel /home/wwiv/e/1/temp/chain.txt gives "/home/wwiv/e/1/temp/"),
// in the case written; empty when the name stands alone. Of several words
// naming the drop file, the last decides.
std::string drop_file_directory_on_command_line();

// Runs the whole door; returns the exit status of the process.
int kestrel_main(int argc, char** argv);
