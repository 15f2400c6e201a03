// The statistics door's entry: start-up in its fixed order, then the page.
#pragma once

constexpr const char* PROGRAM_NAME = "KESTREL";
// The project's version, as the build gives it (KESTREL_VERSION).
extern const char* const PROGRAM_VERSION;

// Runs the whole door; returns the exit status of the process.
int kestrel_main(int argc, char** argv);
