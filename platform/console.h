// The sysop console: the terminal on which the local screen is mirrored and
// from which the sysop's keys are read.
//
// Which terminal it is: KESTREL_CONSOLE names one (none when "none" or not an
// openable terminal); without it, standard input/output when they are a
// terminal and not the caller's line. While a line variable (--line=, KESTREL_LINE,
// KESTREL_COM<n>) says "stdio", they may be: the run then has no console,
// and standard error counts as the caller's, until the run turns out local.
#pragma once

#include <string>

namespace kestrel {

enum class ConsoleChoice {
    from_environment, // KESTREL_CONSOLE, else standard input/output if a terminal
    // The same, with standard input/output held back as for a line variable
    // saying "stdio": the drop file to be read names the caller's line.
    from_environment_line_unsettled,
    standard_io, // standard input/output if a terminal, whatever KESTREL_CONSOLE says
    none,
};

// Opens the console (raw keyboard, hidden terminal cursor while the model's is
// hidden) and registers its restore with process_finish. Opening again
// switches to the new choice.
void console_open(ConsoleChoice choice);
void console_close();
// Closes the console and forgets its choice and its registered restore, for
// a fresh start within the process.
void console_reset();

// The caller's line is not standard input/output (a local run opens none, or
// the drop file named another line): standard input/output held back for a
// caller become the console, as from_environment would have chosen without
// the line variable.
void console_stdio_is_not_line();
bool console_is_open();

// Descriptor the keyboard is read from, or -1; the wait polls it.
int console_input_fd();

// The console hung up: stop mirroring and reading keys, without touching the
// terminal again.
void console_drop();
// True once after the console was dropped while it was the door's
// controlling terminal, whose hang-up sends SIGHUP: that signal is the
// console's, not the caller's.
bool console_take_hangup();
// True from a drop until the console is opened or closed again.
bool console_was_dropped();

// Repaints the cells that changed since the last flush, without waiting for
// the terminal: what it does not take now is handed over by later flushes,
// and while it holds back, further changes wait in the model.
void console_flush();

// The descriptor to poll for POLLOUT while the terminal has not taken all
// of the painting, else -1. Once it is writable, console_flush goes on.
int console_pending_output_fd();
// Flushes when the last flush is 50 ms or more ago; called during output.
void console_flush_if_due();

} // namespace kestrel
