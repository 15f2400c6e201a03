// The door started as a board starts it: its line handed over, the
// environment the board sets, its own output kept apart from the caller's,
// in a process group of its own so that the whole of it can be ended.
#include "board/board_side.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrel {

namespace {

// Where the kernel has no close_range, the descriptors looked at.
constexpr int FALLBACK_DESCRIPTOR_LIMIT = 1024;
const std::string DROP_PLACEHOLDER = "{drop}";
const std::string NODE_PLACEHOLDER = "{node}";

// What failed in the child before exec, sent back to the parent.
struct StartFailure {
    int stage = 0; // 1 the folder, 2 the exec
    int error = 0;
};

// Descriptors from first on close as the door starts: it holds only what a
// board hands it, whatever its starter itself inherited.
void close_on_exec_from(int first)
{
    if (close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    for (int fd = first; fd < FALLBACK_DESCRIPTOR_LIMIT; ++fd)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// In the child, before exec: only async-signal-safe calls.
void hand_over_line(const DoorLine& line, int output)
{
    if (line.kind == HandOver::terminal) {
        // As forkpty does: a session of its own, the terminal its controlling
        // one, so the caller's hang-up sends SIGHUP.
        setsid();
        ioctl(line.fd, TIOCSCTTY, 0);
        dup2(line.fd, STDIN_FILENO);
        dup2(line.fd, STDOUT_FILENO);
        dup2(line.fd, STDERR_FILENO);
        close_on_exec_from(STDERR_FILENO + 1);
        return;
    }
    setpgid(0, 0);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(nothing, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    if (line.kind == HandOver::nothing || line.fd < 0) {
        close_on_exec_from(STDERR_FILENO + 1);
        return;
    }
    if (line.fd != LINE_HANDLE)
        dup2(line.fd, LINE_HANDLE);
    close_on_exec_from(LINE_HANDLE + 1);
    fcntl(LINE_HANDLE, F_SETFD, 0);
}

void replace_all(std::string& text, const std::string& placeholder, const std::string& value,
                 bool& placed)
{
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
        placed = true;
    }
}

int exit_status(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

std::vector<std::string> door_environment(const Environment& settings)
{
    std::set<std::string> names;
    for (const auto& [name, value] : settings)
        names.insert(name);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (names.count(text.substr(0, text.find('='))) == 0)
            environment.push_back(text);
    }
    for (const auto& [name, value] : settings) {
        if (!value.empty())
            environment.emplace_back(name).append("=").append(value);
    }
    return environment;
}

std::vector<std::string> door_arguments(const std::vector<std::string>& command,
                                        const std::filesystem::path& drop_file,
                                        const std::filesystem::path& node_directory,
                                        const std::string& line_value)
{
    std::vector<std::string> arguments = command;
    bool drop_placed = false;
    bool node_placed = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        replace_all(arguments[i], DROP_PLACEHOLDER, drop_file.string(), drop_placed);
        replace_all(arguments[i], NODE_PLACEHOLDER, node_directory.string(), node_placed);
    }
    if (!drop_placed)
        arguments.push_back(drop_file.string());
    if (!line_value.empty())
        arguments.push_back("--line=" + line_value);
    return arguments;
}

DoorChild start_door(const DoorStart& start)
{
    DoorChild door;
    std::vector<std::string> arguments = start.command;
    std::vector<std::string> variables = start.environment;
    std::vector<char*> argv = c_strings(arguments);
    std::vector<char*> envp = c_strings(variables);
    const std::string directory = start.directory ? start.directory->string() : "";
    int output[2];
    int failure_pipe[2];
    if (arguments.empty() || pipe2(output, O_CLOEXEC) != 0) {
        door.failure = arguments.empty() ? "no command" : "no pipe";
        return door;
    }
    if (pipe2(failure_pipe, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        door.failure = "no pipe";
        return door;
    }
    door.pid = fork();
    if (door.pid == 0) {
        hand_over_line(start.line, output[1]);
        StartFailure failure;
        if (!directory.empty() && chdir(directory.c_str()) != 0) {
            failure = {1, errno};
        } else {
            execvpe(argv[0], argv.data(), envp.data());
            failure = {2, errno};
        }
        (void)!write(failure_pipe[1], &failure, sizeof failure);
        _exit(127);
    }
    if (door.pid > 0 && start.line.kind != HandOver::terminal)
        setpgid(door.pid, door.pid); // as the child does, whichever runs first
    close(output[1]);
    close(failure_pipe[1]);
    StartFailure failure;
    if (door.pid > 0 && read(failure_pipe[0], &failure, sizeof failure) == sizeof failure) {
        door.failure = (failure.stage == 1 ? "cannot run in " + directory : arguments[0]) + ": " +
                       std::strerror(failure.error);
        reap_door(door);
    } else if (door.pid < 0) {
        door.failure = std::string("fork failed: ") + std::strerror(errno);
    }
    close(failure_pipe[0]);
    door.output = output[0];
    fcntl(door.output, F_SETFL, fcntl(door.output, F_GETFL) | O_NONBLOCK);
    return door;
}

bool door_ended(DoorChild& door)
{
    if (door.exited || door.pid <= 0)
        return true;
    siginfo_t info{};
    // WNOWAIT: the door stays a zombie, so its group id is not reused while
    // what is left of the group may still be signalled.
    if (waitid(P_PID, static_cast<id_t>(door.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != door.pid)
        return false;
    door.exited = true;
    door.status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return true;
}

void signal_door(const DoorChild& door, int signal_number)
{
    if (door.pid > 0 && !door.reaped)
        kill(-door.pid, signal_number);
}

void reap_door(DoorChild& door)
{
    if (door.pid <= 0 || door.reaped)
        return;
    int status = 0;
    if (door.exited)
        signal_door(door, SIGKILL); // the door's children it left behind
    if (waitpid(door.pid, &status, 0) == door.pid && !door.exited)
        door.status = exit_status(status);
    door.exited = true;
    door.reaped = true;
}

bool read_door_output(DoorChild& door)
{
    if (door.output < 0)
        return false;
    char buffer[4096];
    const ssize_t count = read(door.output, buffer, sizeof buffer);
    if (count > 0) {
        door.output_text.append(buffer, static_cast<std::size_t>(count));
        if (door.output_text.size() > 2 * DOOR_OUTPUT_KEPT) {
            const std::size_t cut = door.output_text.size() - DOOR_OUTPUT_KEPT;
            door.output_text.erase(0, cut);
            door.output_left_out += cut;
        }
        return true;
    }
    if (count == 0) {
        close(door.output);
        door.output = -1;
    }
    return false;
}

std::string door_output_report(const DoorChild& door)
{
    if (door.output_left_out == 0)
        return door.output_text;
    return "[" + std::to_string(door.output_left_out) +
           " bytes of the door's output before this were left out]\n" + door.output_text;
}

} // namespace kestrel
