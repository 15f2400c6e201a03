// The statistics door's entry: start-up in its fixed order, then the page.
#pragma once

// Runs the whole door; returns the exit status of the process.
int kestrel_main(int argc, char** argv);
