// The process around the door: command line, environment, the way out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <termios.h>

namespace kestrel {

// Remembers argv; the command line is the arguments joined by single blanks,
// as DOS handed a program its command tail. An argument "--line=VALUE" names
// the caller's line and is not one of the door's arguments.
void process_set_arguments(int argc, char** argv);
// The name the program was started by, without its directory ("kestrel"
// before it is known): what its messages on standard error begin with.
const std::string& process_program_name();
// The arguments after the program's name, each as given (a path holding a
// blank is one argument), without "--line=".
const std::vector<std::string>& process_arguments();
const std::string& process_command_line();
// The command line as the door searches it: leading blanks dropped and a-z
// upper-cased, nothing else changed.
std::string process_command_line_upper();

// Value of an environment variable; nullopt when it is not set.
std::optional<std::string> process_env(const char* name);

// The caller's line as the board or the sysop names it for every port: the
// last "--line=VALUE" on the command line (for boards that fill in only
// arguments), else KESTREL_LINE; nullopt when neither names one.
std::optional<std::string> process_named_line();

// Restores every terminal and descriptor the door changed, flushes the sysop
// console and writes the sysop snapshot. Safe to call more than once; each
// way out of the program calls it.
void process_finish();

// Each platform part that changes something outside the process (a terminal's
// mode, a descriptor's flags) registers how to put it back; process_finish
// runs them last registered first.
using RestoreAction = void (*)();
void process_on_finish(RestoreAction action);

// Where the process dies without its clean-up (a crash signal, std::terminate)
// the terminals and descriptors still go back: each part that changes one
// notes it as found, its terminal settings (nullptr: not a terminal) and its
// file status flags (-1: leave them), and forgets it once handed back. A
// descriptor noted twice keeps what was noted first.
void process_note_as_found(int fd, const termios* settings, int status_flags);
void process_forget_as_found(int fd);

// Installs the last resort: a std::terminate handler and handlers for the
// fatal signals a process can catch (SIGSEGV, SIGABRT, SIGQUIT ...). Each
// puts back what was noted and then dies as it would have; nothing is
// written to standard error while it is the caller's line.
void process_install_last_resort();

// The stop for a failure no handler catches: the message on the local screen
// (so the console and the snapshot show it) and on standard error unless that
// is the caller's line, then process_finish and exit status 1. No door
// clean-up runs.
[[noreturn]] void process_stop_plainly(const std::string& message);

// Standard error is the caller's line (stdio callers): plain stops then write
// only to the local screen.
void process_set_stderr_is_line(bool is_line);
bool process_stderr_is_line();

// No command line, no restore registered and nothing noted as found (the
// parts that registered or noted one are reset first), standard error not
// the caller's. The last resort stays installed.
void process_reset();

} // namespace kestrel
