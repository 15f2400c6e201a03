// The process around the door: command line, environment, the way out.
#pragma once

#include <array>
#include <csignal>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <termios.h>

namespace kestrel {

// Remembers argv; the command line is the arguments joined by single blanks,
// as DOS handed a program its command tail. An argument "--line=VALUE" names
// the caller's line and is not one of the door's arguments.
void process_set_arguments(int argc, char** argv);
// "--line=VALUE": the caller's line, never one of the door's arguments.
bool process_is_line_argument(std::string_view argument);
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

// A line value naming a socket: "fd:N", "telnet:N" or "tcp:HOST:PORT".
bool line_is_socket(std::string_view value);

// The descriptors open when the door started, the only ones a board can
// have handed it (a socket, a terminal): noted once at start, before the
// door opens any of its own. Tests name them instead.
void process_note_descriptors_held_at_start();
void process_set_descriptors_held_at_start(std::vector<int> descriptors);
bool process_held_at_start(int fd);

// The steps of the way out that other parts register, in the order
// process_finish runs them; between the two the sysop snapshot is written
// (screen_dump_if_asked).
enum class FinishStep {
    last_screen, // the sysop sees the last screen before anything goes back
    // Each part that changed something outside the process (a terminal's
    // mode, a descriptor's flags) puts it back, the last registered first.
    hand_back,
};
using FinishAction = void (*)();
constexpr std::size_t FINISH_STEP_COUNT = static_cast<std::size_t>(FinishStep::hand_back) + 1;
// An action registered for its step already is not registered twice. A
// last_screen action runs at every finish, a hand_back action once.
void process_on_finish(FinishStep step, FinishAction action);

// Shows the last screen, writes the sysop snapshot, then hands everything
// back. Safe to call more than once; each way out of the program calls it.
void process_finish();

// Where the process dies without its clean-up (a crash signal, std::terminate)
// the terminals and descriptors still go back: each part that changes one
// notes it as found, its terminal settings (nullptr: not a terminal) and its
// file status flags (-1: leave them), and forgets it once handed back. A
// descriptor noted twice keeps what was noted first.
void process_note_as_found(int fd, const termios* settings, int status_flags);
void process_forget_as_found(int fd);

// Installs the last resort: a std::terminate handler and handlers for the
// fatal signals a process can catch (SIGSEGV, SIGABRT, SIGQUIT ...) but
// those the process found ignored, which stay ignored. Each puts back what
// was noted and then dies as it would have; nothing is written to standard
// error while it is the caller's line.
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

// Terminal settings compared field by field, so the state structs that keep some
// compare whole.
bool operator==(const termios& settings, const termios& other);

// A signal's action as the last resort found it, to put back.
struct SignalAction {
    struct sigaction action {};
    bool operator==(const SignalAction& other) const;
};

// What the last resort puts back. A slot is filled before its descriptor
// makes it visible, so a handler never reads half of one.
struct AsFound {
    volatile int fd = -1;
    bool has_settings = false;
    termios settings{};
    int status_flags = -1;
    bool operator==(const AsFound&) const = default;
};
constexpr std::size_t MAX_AS_FOUND = 8;

struct LastResort {
    std::array<AsFound, MAX_AS_FOUND> as_found{};
    // The action each fatal signal had, while the last resort is installed.
    std::vector<SignalAction> previous_actions;
    std::terminate_handler previous_terminate = nullptr;
    // Room to run a handler on when the stack itself overflowed (mapped);
    // null while the process has a signal stack of its own.
    void* signal_stack = nullptr;
    bool operator==(const LastResort&) const = default;
};

// All the process module keeps: the command line, the steps of the way out,
// where standard error goes and the last resort.
struct ProcessState {
    std::vector<std::string> arguments;
    // The name the program was started by, for its messages on standard error.
    std::string program_name = "kestrel";
    std::string command_line;
    std::optional<std::string> line_argument; // the last --line=VALUE
    std::vector<int> held_at_start;           // sorted
    std::array<std::vector<FinishAction>, FINISH_STEP_COUNT> finish_steps{};
    // Read by signal handlers: process_stderr_is_line with it.
    volatile std::sig_atomic_t stderr_is_line = 0;
    LastResort last_resort;
    bool operator==(const ProcessState&) const = default;
};

// No command line, no step registered, nothing noted as found (the parts
// that registered or noted one are reset first), standard error not the
// caller's, and the last resort taken down: the handlers and the signal stack
// it found are back.
void process_reset();
// To read, for the reset's test.
const ProcessState& process_state();

} // namespace kestrel
