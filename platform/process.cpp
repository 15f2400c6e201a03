#include "kestrel/platform/process.h"

#include "kestrel/platform/console.h"
#include "kestrel/platform/screen.h"
#include "kestrel/platform/snapshot.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace kestrel {

namespace {

constexpr std::string_view LINE_ARGUMENT = "--line=";

std::vector<std::string> arguments;
// The name the program was started by, for its messages on standard error.
std::string program_name = "kestrel";
std::string command_line;
std::optional<std::string> line_argument;
std::vector<RestoreAction> restore_actions;
// Read by signal handlers: stderr_is_line with it.
volatile std::sig_atomic_t stderr_is_line = 0;

// What the last resort puts back. A slot is filled before its descriptor
// makes it visible, so a handler never reads half of one.
struct AsFound {
    volatile int fd = -1;
    bool has_settings = false;
    termios settings{};
    int status_flags = -1;
};
constexpr std::size_t MAX_AS_FOUND = 8;
std::array<AsFound, MAX_AS_FOUND> as_found;

// Fatal by default and catchable; SIGTERM, SIGINT and SIGHUP end the door
// its own way, and SIGPIPE and SIGXFSZ are ignored.
constexpr std::array FATAL_SIGNALS = {SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                                      SIGFPE,  SIGSEGV, SIGUSR1,   SIGUSR2, SIGALRM,
                                      SIGSYS,  SIGXCPU, SIGVTALRM, SIGPWR,  SIGSTKFLT};
std::array<struct sigaction, FATAL_SIGNALS.size()> previous_actions{};
std::terminate_handler previous_terminate = nullptr;
bool last_resort_installed = false;

// Async-signal-safe: tcsetattr and fcntl only, last noted first.
void put_back_as_found()
{
    for (std::size_t i = MAX_AS_FOUND; i-- > 0;) {
        const AsFound& found = as_found[i];
        const int fd = found.fd;
        if (fd < 0)
            continue;
        if (found.has_settings)
            tcsetattr(fd, TCSANOW, &found.settings);
        if (found.status_flags >= 0)
            fcntl(fd, F_SETFL, found.status_flags);
    }
}

std::size_t slot_of(int fd)
{
    for (std::size_t i = 0; i < MAX_AS_FOUND; ++i)
        if (as_found[i].fd == fd)
            return i;
    return MAX_AS_FOUND;
}

// Puts things back, then lets the signal do what it did before: the default
// (die, perhaps with a core) or a handler that was there first (a sanitizer's
// report). A fault comes again when the handler returns; a sent signal is
// sent again.
void die_of_signal(int number, siginfo_t* info, void*)
{
    put_back_as_found();
    for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i)
        if (FATAL_SIGNALS[i] == number)
            sigaction(number, &previous_actions[i], nullptr);
    if (info == nullptr || info->si_code <= 0)
        raise(number);
}

// The run-time's own message names the exception, but on the caller's line
// it is not the door's text.
[[noreturn]] void die_terminated()
{
    put_back_as_found();
    if (stderr_is_line == 0 && previous_terminate != nullptr)
        previous_terminate();
    std::abort();
}

// Room to run the handler on when the stack itself overflowed.
void give_signals_a_stack()
{
    static std::array<char, 65536> stack;
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
        return;
    stack_t ours{};
    ours.ss_sp = stack.data();
    ours.ss_size = stack.size();
    sigaltstack(&ours, nullptr);
}

} // namespace

void process_note_as_found(int fd, const termios* settings, int status_flags)
{
    if (fd < 0 || slot_of(fd) != MAX_AS_FOUND)
        return;
    const std::size_t free_slot = slot_of(-1);
    if (free_slot == MAX_AS_FOUND)
        return;
    AsFound& found = as_found[free_slot];
    found.has_settings = settings != nullptr;
    if (settings != nullptr)
        found.settings = *settings;
    found.status_flags = status_flags;
    found.fd = fd;
}

void process_forget_as_found(int fd)
{
    const std::size_t slot = slot_of(fd);
    if (fd >= 0 && slot != MAX_AS_FOUND)
        as_found[slot].fd = -1;
}

void process_install_last_resort()
{
    if (last_resort_installed)
        return;
    last_resort_installed = true;
    give_signals_a_stack();
    struct sigaction action {};
    action.sa_sigaction = die_of_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i)
        sigaction(FATAL_SIGNALS[i], &action, &previous_actions[i]);
    previous_terminate = std::set_terminate(die_terminated);
}

void process_set_arguments(int argc, char** argv)
{
    arguments.clear();
    command_line.clear();
    line_argument.reset();
    if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') {
        const std::string_view started_as = argv[0];
        program_name = started_as.substr(started_as.rfind('/') + 1);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with(LINE_ARGUMENT)) {
            line_argument = argument.substr(LINE_ARGUMENT.size());
            continue;
        }
        if (!arguments.empty())
            command_line.push_back(' ');
        arguments.emplace_back(argument);
        command_line += argument;
    }
}

const std::string& process_program_name()
{
    return program_name;
}

const std::vector<std::string>& process_arguments()
{
    return arguments;
}

const std::string& process_command_line()
{
    return command_line;
}

std::string process_command_line_upper()
{
    std::string text =
        command_line.substr(std::min(command_line.find_first_not_of(' '), command_line.size()));
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::optional<std::string> process_env(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> process_named_line()
{
    if (line_argument)
        return line_argument;
    return process_env("KESTREL_LINE");
}

void process_on_finish(RestoreAction action)
{
    restore_actions.push_back(action);
}

void process_finish()
{
    // The sysop sees the last screen before the terminals are handed back.
    console_flush();
    screen_dump_if_asked();
    while (!restore_actions.empty()) {
        RestoreAction action = restore_actions.back();
        restore_actions.pop_back();
        action();
    }
}

void process_set_stderr_is_line(bool is_line)
{
    stderr_is_line = is_line ? 1 : 0;
}

bool process_stderr_is_line()
{
    return stderr_is_line != 0;
}

void process_stop_plainly(const std::string& message)
{
    screen_write(message);
    screen_newline();
    if (stderr_is_line == 0)
        std::fprintf(stderr, "%s: %s\n", program_name.c_str(), message.c_str());
    process_finish();
    std::exit(1);
}

void process_reset()
{
    arguments.clear();
    program_name = "kestrel";
    command_line.clear();
    line_argument.reset();
    restore_actions.clear();
    stderr_is_line = 0;
    // A note left over would keep a later note of the same number out.
    for (AsFound& found : as_found)
        found.fd = -1;
}

} // namespace kestrel
