/*
 * Starts the door in a child process, hands it the line and keeps track of it until it ends.
 * start_door makes two pipes and forks: one pipe carries the door's own output, the other tells
 * the parent when exec failed. The DoorChild it returns is then passed to door_ended, which
 * collects the exit status, and to read_door_output, which empties the output pipe; neither of
 * them waits.
 */
#include "run/door_launch.h"

#include "run/c_strings.h"

#include <cerrno>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrel {

namespace {

// Where the kernel has no close_range, the descriptors looked at.
constexpr int FALLBACK_DESCRIPTOR_LIMIT = 1024;

// Descriptors from first on close as the door starts: it holds only what a
// board hands it, whatever kestrel-run itself inherited.
void close_on_exec_from(int first)
{
    // The descriptors are marked, not closed, because the child still needs the pipe that reports
    // a failed exec.
    if (close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    for (int fd = first; fd < FALLBACK_DESCRIPTOR_LIMIT; ++fd)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// In the child, before exec: only async-signal-safe calls.
void hand_over_line(const CallerLine& line, int output)
{
    const int door_end = door_end_of(line);
    if (line.kind == LineKind::stdio) {
        // As forkpty does: a session of its own, the terminal its controlling
        // one, so the caller's hang-up sends SIGHUP.
        setsid();
        // This must follow setsid, as only a session leader without a controlling terminal can
        // take one.
        ioctl(door_end, TIOCSCTTY, 0);
        dup2(door_end, STDIN_FILENO);
        dup2(door_end, STDOUT_FILENO);
        dup2(door_end, STDERR_FILENO);
        close_on_exec_from(STDERR_FILENO + 1);
        return;
    }
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(nothing, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    if (door_end < 0) {
        close_on_exec_from(STDERR_FILENO + 1);
        return;
    }
    if (door_end != LINE_HANDLE)
        dup2(door_end, LINE_HANDLE);
    close_on_exec_from(LINE_HANDLE + 1);
    // A copy made by dup2 has no close-on-exec flag, but a line that was already at LINE_HANDLE
    // may have it, and exec would then close it.
    fcntl(LINE_HANDLE, F_SETFD, 0);
}

} // namespace

std::vector<std::string> door_environment(const Environment& settings)
{
    // Every name in settings is left out of the inherited variables, also one whose value is
    // empty. As the loop at the end adds no empty values, such a variable is gone for the door.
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
            environment.push_back(name + "=" + value);
    }
    return environment;
}

DoorChild start_door(const std::vector<std::string>& command,
                     const std::vector<std::string>& environment, const CallerLine& line)
{
    DoorChild door;
    // All memory is set up before the fork, since allocating is not async-signal-safe in the
    // child.
    std::vector<std::string> arguments = command;
    std::vector<std::string> variables = environment;
    std::vector<char*> argv = c_strings(arguments);
    std::vector<char*> envp = c_strings(variables);
    int output[2];
    int exec_failure[2];
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(exec_failure, O_CLOEXEC) != 0) {
        door.failure = "no pipe";
        return door;
    }
    door.pid = fork();
    if (door.pid == 0) {
        hand_over_line(line, output[1]);
        execvpe(argv[0], argv.data(), envp.data());
        // errno is saved first because write may change it.
        const int error = errno;
        (void)!write(exec_failure[1], &error, sizeof error);
        // _exit leaves out the exit handlers and stream buffers copied from the parent, which
        // would otherwise run or be written twice.
        _exit(127);
    }
    // The parent gives up its write ends, or its reads would never see the end of either pipe.
    close(output[1]);
    close(exec_failure[1]);
    int error = 0;
    // A successful exec closes the child's write end, so read returns 0 and failure stays empty. A
    // failed one delivers the whole errno value.
    if (door.pid > 0 && read(exec_failure[0], &error, sizeof error) == sizeof error)
        door.failure = command[0] + ": " + std::strerror(error);
    else if (door.pid < 0)
        door.failure = "fork failed";
    close(exec_failure[0]);
    door.output = output[0];
    fcntl(door.output, F_SETFL, fcntl(door.output, F_GETFL) | O_NONBLOCK);
    return door;
}

bool door_ended(DoorChild& door)
{
    // A reaped pid must not be waited for again, and a door that never started counts as ended.
    if (door.ended || door.pid <= 0)
        return true;
    int status = 0;
    if (waitpid(door.pid, &status, WNOHANG) != door.pid)
        return false;
    door.ended = true;
    // An exit with 3 gives 3, and death by SIGHUP, signal 1, gives 129.
    door.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool read_door_output(DoorChild& door)
{
    if (door.output < 0)
        return false;
    char buffer[4096];
    const ssize_t count = read(door.output, buffer, sizeof buffer);
    if (count > 0) {
        door.output_text.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    // Zero means that no process holds the write end any more. A negative count, as when the pipe
    // is empty for now, leaves it open for the next call.
    if (count == 0) {
        close(door.output);
        door.output = -1;
    }
    return false;
}

} // namespace kestrel
