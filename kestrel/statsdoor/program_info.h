// The program's name and version, and `kestrel --help` and `kestrel
// --version`, as GNU programs answer them: only as the first and only
// argument, and before the door touches any file or terminal, so a sysop can
// try them anywhere.
#pragma once

#include <optional>

constexpr const char* PROGRAM_NAME = "KESTREL";
// The project's version, as the build gives it (KESTREL_VERSION).
extern const char* const PROGRAM_VERSION;

// The exit status once argv asked for the usage or the version and it was
// written to standard output (1 when that failed); nullopt for every other
// command line, which stays the door's.
std::optional<int> answer_info_request(int argc, char** argv);
