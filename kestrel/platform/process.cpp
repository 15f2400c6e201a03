#include "kestrel/platform/internal/process.h"

#include "kestrel/platform/internal/screen.h"
#include "kestrel/platform/internal/snapshot.h"
#include "kestrel/platform/internal/text_case.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrel {

namespace {

constexpr std::string_view LINE_ARGUMENT = "--line=";

ProcessState process;

// Fatal by default and catchable; SIGTERM, SIGINT and SIGHUP end the door
// its own way, and SIGPIPE and SIGXFSZ are ignored.
constexpr std::array FATAL_SIGNALS = {SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                                      SIGFPE,  SIGSEGV, SIGUSR1,   SIGUSR2, SIGALRM,
                                      SIGSYS,  SIGXCPU, SIGVTALRM, SIGPWR,  SIGSTKFLT};
constexpr std::size_t SIGNAL_STACK_BYTES = 65536;

// Async-signal-safe: tcsetattr and fcntl only, last noted first.
void put_back_as_found()
{
    for (std::size_t i = MAX_AS_FOUND; i-- > 0;) {
        const AsFound& found = process.last_resort.as_found[i];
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
        if (process.last_resort.as_found[i].fd == fd)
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
            sigaction(number, &process.last_resort.previous_actions[i].action, nullptr);
    if (info == nullptr || info->si_code <= 0)
        raise(number);
}

// The run-time's own message names the exception, but on the caller's line
// it is not the door's text.
[[noreturn]] void die_terminated()
{
    put_back_as_found();
    if (process.stderr_is_line == 0 && process.last_resort.previous_terminate != nullptr)
        process.last_resort.previous_terminate();
    std::abort();
}

// Room to run the handler on when the stack itself overflowed. Mapped, not
// allocated: its pages cost nothing until a handler runs on them.
void give_signals_a_stack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
        return;
    void* room = mmap(nullptr, SIGNAL_STACK_BYTES, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return;
    stack_t ours{};
    ours.ss_sp = room;
    ours.ss_size = SIGNAL_STACK_BYTES;
    if (sigaltstack(&ours, nullptr) != 0) {
        munmap(room, SIGNAL_STACK_BYTES);
        return;
    }
    process.last_resort.signal_stack = room;
}

// The handlers and the signal stack as they were found.
void take_down_last_resort()
{
    if (process.last_resort.previous_actions.empty())
        return;
    std::set_terminate(process.last_resort.previous_terminate);
    for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i)
        sigaction(FATAL_SIGNALS[i], &process.last_resort.previous_actions[i].action, nullptr);
    if (process.last_resort.signal_stack != nullptr) {
        stack_t none{};
        none.ss_flags = SS_DISABLE;
        sigaltstack(&none, nullptr);
        munmap(process.last_resort.signal_stack, SIGNAL_STACK_BYTES);
    }
}

std::vector<FinishAction>& actions_of(FinishStep step)
{
    return process.finish_steps[static_cast<std::size_t>(step)];
}

} // namespace

bool operator==(const termios& settings, const termios& other)
{
    return settings.c_iflag == other.c_iflag && settings.c_oflag == other.c_oflag &&
           settings.c_cflag == other.c_cflag && settings.c_lflag == other.c_lflag &&
           std::equal(std::begin(settings.c_cc), std::end(settings.c_cc), std::begin(other.c_cc)) &&
           cfgetispeed(&settings) == cfgetispeed(&other) &&
           cfgetospeed(&settings) == cfgetospeed(&other);
}

bool SignalAction::operator==(const SignalAction& other) const
{
    // The handler is one of a union; its pointer stands for either.
    return action.sa_handler == other.action.sa_handler &&
           action.sa_flags == other.action.sa_flags &&
           std::memcmp(&action.sa_mask, &other.action.sa_mask, sizeof action.sa_mask) == 0;
}

void process_note_as_found(int fd, const termios* settings, int status_flags)
{
    if (fd < 0 || slot_of(fd) != MAX_AS_FOUND)
        return;
    const std::size_t free_slot = slot_of(-1);
    if (free_slot == MAX_AS_FOUND)
        return;
    AsFound& found = process.last_resort.as_found[free_slot];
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
        process.last_resort.as_found[slot].fd = -1;
}

void process_install_last_resort()
{
    if (!process.last_resort.previous_actions.empty())
        return;
    give_signals_a_stack();
    struct sigaction action {};
    action.sa_sigaction = die_of_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    // Whole before a handler can read it.
    process.last_resort.previous_actions.resize(FATAL_SIGNALS.size());
    for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i) {
        struct sigaction& previous = process.last_resort.previous_actions[i].action;
        sigaction(FATAL_SIGNALS[i], nullptr, &previous);
        // A signal the board left ignored cannot kill the door, so there
        // is nothing to hand back on it (a shell's & ignores SIGQUIT).
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(FATAL_SIGNALS[i], &action, nullptr);
    }
    process.last_resort.previous_terminate = std::set_terminate(die_terminated);
}

// The names in /proc/self/fd, read with the C library's directory calls:
// std::filesystem would bring streams and locales into every door.
void process_note_descriptors_held_at_start()
{
    std::vector<int> listed;
    if (DIR* listing = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(listing)) {
            const std::string_view name = entry->d_name;
            int fd = -1;
            if (std::from_chars(name.data(), name.data() + name.size(), fd).ptr ==
                name.data() + name.size())
                listed.push_back(fd);
        }
        closedir(listing);
    }
    // The listing's own descriptor is closed by now.
    std::vector<int> held;
    for (const int fd : listed)
        if (fd >= 0 && fcntl(fd, F_GETFD) >= 0)
            held.push_back(fd);
    process_set_descriptors_held_at_start(std::move(held));
}

void process_set_descriptors_held_at_start(std::vector<int> descriptors)
{
    std::sort(descriptors.begin(), descriptors.end());
    process.held_at_start = std::move(descriptors);
}

bool process_held_at_start(int fd)
{
    return std::binary_search(process.held_at_start.begin(), process.held_at_start.end(), fd);
}

void process_set_arguments(int argc, char** argv)
{
    process.arguments.clear();
    process.command_line.clear();
    process.line_argument.reset();
    if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') {
        const std::string_view started_as = argv[0];
        process.program_name = started_as.substr(started_as.rfind('/') + 1);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (process_is_line_argument(argument)) {
            process.line_argument = argument.substr(LINE_ARGUMENT.size());
            continue;
        }
        if (!process.arguments.empty())
            process.command_line.push_back(' ');
        process.arguments.emplace_back(argument);
        process.command_line += argument;
    }
}

bool process_is_line_argument(std::string_view argument)
{
    return argument.starts_with(LINE_ARGUMENT);
}

const std::string& process_program_name()
{
    return process.program_name;
}

const std::vector<std::string>& process_arguments()
{
    return process.arguments;
}

const std::string& process_command_line()
{
    return process.command_line;
}

std::string process_command_line_upper()
{
    const std::string& line = process.command_line;
    return upper_cased(line.substr(std::min(line.find_first_not_of(' '), line.size())));
}

std::optional<std::string> process_env(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

bool line_is_socket(std::string_view value)
{
    return value.starts_with("fd:") || value.starts_with("telnet:") || value.starts_with("tcp:");
}

std::optional<std::string> process_named_line()
{
    if (process.line_argument)
        return process.line_argument;
    return process_env("KESTREL_LINE");
}

void process_on_finish(FinishStep step, FinishAction action)
{
    std::vector<FinishAction>& actions = actions_of(step);
    if (std::find(actions.begin(), actions.end(), action) == actions.end())
        actions.push_back(action);
}

void process_finish()
{
    for (FinishAction action : actions_of(FinishStep::last_screen))
        action();
    // Called on the way out: a snapshot that cannot be written is reported
    // (never to a caller on standard error), and the terminals are still
    // restored after it.
    if (const std::optional<std::string> failure = screen_dump_if_asked();
        failure && process.stderr_is_line == 0)
        std::fprintf(stderr, "%s: %s\n", process.program_name.c_str(), failure->c_str());
    std::vector<FinishAction>& hand_back = actions_of(FinishStep::hand_back);
    while (!hand_back.empty()) {
        FinishAction action = hand_back.back();
        hand_back.pop_back();
        action();
    }
}

void process_set_stderr_is_line(bool is_line)
{
    process.stderr_is_line = is_line ? 1 : 0;
}

bool process_stderr_is_line()
{
    return process.stderr_is_line != 0;
}

void process_stop_plainly(const std::string& message)
{
    screen_write(message);
    screen_newline();
    if (process.stderr_is_line == 0)
        std::fprintf(stderr, "%s: %s\n", process.program_name.c_str(), message.c_str());
    process_finish();
    std::exit(1);
}

void process_reset()
{
    take_down_last_resort();
    process = ProcessState{};
}

const ProcessState& process_state()
{
    return process;
}

} // namespace kestrel
