#include "kestrel/platform/internal/process.h"
#include "support/pty_pair.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrel;

namespace {

int crashing_line_fd = -1;

// What a crash leaves behind: how the child ended, what it wrote to its
// standard error, and the terminal it had changed.
struct Crash {
    int status = 0;
    std::string error_output;
};

// A child notes the pseudo-terminal as found, makes it raw and non-blocking
// as the door makes its lines, and dies by how.
Crash crash_with(const PtyPair& line, bool stderr_is_line, void (*how)(),
                 void (*before_install)() = nullptr)
{
    int error_pipe[2];
    if (pipe(error_pipe) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        // Whatever the test runner left ignored, the cases die of their signal.
        for (const int number : {SIGQUIT, SIGSEGV, SIGABRT})
            signal(number, SIG_DFL);
        dup2(error_pipe[1], STDERR_FILENO);
        const termios found = line.initial_settings();
        process_note_as_found(line.slave(), &found, fcntl(line.slave(), F_GETFL));
        termios raw = found;
        cfmakeraw(&raw);
        tcsetattr(line.slave(), TCSANOW, &raw);
        fcntl(line.slave(), F_SETFL, fcntl(line.slave(), F_GETFL) | O_NONBLOCK);
        process_set_stderr_is_line(stderr_is_line);
        if (before_install != nullptr)
            before_install();
        process_install_last_resort();
        how();
        std::_Exit(0);
    }
    close(error_pipe[1]);
    Crash crash;
    waitpid(child, &crash.status, 0);
    char buffer[4096];
    ssize_t got;
    while ((got = read(error_pipe[0], buffer, sizeof buffer)) > 0)
        crash.error_output.append(buffer, static_cast<std::size_t>(got));
    close(error_pipe[0]);
    return crash;
}

bool settings_as_found(const PtyPair& line)
{
    const termios now = line.slave_settings();
    const termios& found = line.initial_settings();
    return now.c_iflag == found.c_iflag && now.c_oflag == found.c_oflag &&
           now.c_lflag == found.c_lflag && now.c_cflag == found.c_cflag;
}

// However the process dies without its clean-up, the terminal and the
// descriptor's flags go back as found, and a caller on standard error gets
// none of the run-time's words.
TEST(LastResortTest, ACrashPutsTheTerminalBackAsFound)
{
    struct Case {
        const char* name;
        void (*how)();
        int signal;
        bool stderr_is_line;
        const char* error_output; // nullptr: whatever the run-time says
    };
    const Case cases[] = {
        {"terminate, caller on stderr", [] { std::terminate(); }, SIGABRT, true, ""},
        {"terminate, sysop on stderr", [] { std::terminate(); }, SIGABRT, false, nullptr},
        {"segmentation fault sent", [] { raise(SIGSEGV); }, SIGSEGV, true, ""},
        {"quit", [] { kill(getpid(), SIGQUIT); }, SIGQUIT, true, ""},
        {"abort", [] { std::abort(); }, SIGABRT, true, ""},
        {"a real fault",
         [] {
             volatile int* nowhere = nullptr;
             *nowhere = 1; // NOLINT(clang-analyzer-core.NullDereference): the fault is the case
         },
         SIGSEGV, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PtyPair line;
        const Crash crash = crash_with(line, c.stderr_is_line, c.how);
        EXPECT_TRUE(settings_as_found(line));
        EXPECT_EQ(fcntl(line.slave(), F_GETFL) & O_NONBLOCK, 0);
        if (UNDER_ADDRESS_SANITIZER) // its own report and exit come first
            continue;
        ASSERT_TRUE(WIFSIGNALED(crash.status));
        EXPECT_EQ(WTERMSIG(crash.status), c.signal);
        if (c.error_output != nullptr) {
            EXPECT_EQ(crash.error_output, c.error_output);
        }
    }
}

// A signal the board left ignored (a shell's & ignores SIGQUIT) cannot end
// the door, so the last resort leaves it alone: the terminal stays as the
// door set it and the door goes on.
TEST(LastResortTest, ASignalFoundIgnoredLeavesTheTerminalsAsTheDoorHasThem)
{
    const PtyPair line;
    crashing_line_fd = line.slave();
    const Crash crash = crash_with(
        line, true,
        [] {
            kill(getpid(), SIGQUIT);
            // The door's own way out would hand the line back; this one does not.
            std::_Exit((fcntl(crashing_line_fd, F_GETFL) & O_NONBLOCK) != 0 ? 7 : 8);
        },
        [] { signal(SIGQUIT, SIG_IGN); });
    ASSERT_TRUE(WIFEXITED(crash.status));
    EXPECT_EQ(WEXITSTATUS(crash.status), 7);
    EXPECT_FALSE(settings_as_found(line));
}

// A descriptor handed back is forgotten: a later crash leaves it as its
// owner has set it since.
TEST(LastResortTest, AHandedBackDescriptorIsLeftAsItIs)
{
    const PtyPair line;
    crashing_line_fd = line.slave();
    crash_with(line, true, [] {
        process_forget_as_found(crashing_line_fd);
        std::abort();
    });
    EXPECT_FALSE(settings_as_found(line));
    EXPECT_NE(fcntl(line.slave(), F_GETFL) & O_NONBLOCK, 0);
}

} // namespace

namespace {

void stop_as(const char* started_as)
{
    char program[64];
    std::snprintf(program, sizeof program, "%s", started_as);
    char* argv[] = {program, nullptr};
    process_set_arguments(1, argv);
    process_stop_plainly("HELLO DOOR stopped: File not found");
}

} // namespace

// A door on the library names itself on standard error, not the statistics
// door; a path is left off.
TEST(PlainStopTest, NamesTheProgramAsItWasStarted)
{
    EXPECT_EXIT(stop_as("/opt/doors/hello_door"), ::testing::ExitedWithCode(1),
                "^hello_door: HELLO DOOR stopped: File not found\n");
    EXPECT_EXIT(stop_as("kestrel"), ::testing::ExitedWithCode(1), "^kestrel: HELLO DOOR stopped");
}
