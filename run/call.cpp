#include "run/call.h"

#include "run/caller_terminal.h"
#include "run/recordings.h"
#include "run/telnet_client.h"
#include "run/utf8_text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

// The door's output has paused this long: the caller may type (a person
// types once the screen has settled).
constexpr double PAUSE_SECONDS = 0.2;
// A door that never pauses still gets the keys after this long.
constexpr double SETTLE_AT_MOST_SECONDS = 2;
// What a door gets to end after its caller hung up, and again after SIGHUP.
constexpr double END_GRACE_SECONDS = 5;
constexpr int PASS_MS = 20;
constexpr double DEFAULT_SCRIPTED_TIMEOUT_SECONDS = 60;
constexpr char LEAVE_KEY = '\x1d'; // Ctrl-]

volatile std::sig_atomic_t stop_signal = 0;

void note_stop_signal(int signal_number)
{
    stop_signal = signal_number;
}

struct Call {
    Call(const RunOptions& options_, CallerLine& line_, DoorChild& door_, Recordings& recordings_,
         bool interactive_)
        : options(options_), line(line_), door(door_), recordings(recordings_),
          interactive(interactive_), terminal(options_.charset)
    {
    }

    const RunOptions& options;
    CallerLine& line;
    DoorChild& door;
    Recordings& recordings;
    bool interactive;
    CallerTerminal terminal;
    TelnetClient telnet;
    bool any_output = false;
    Clock::time_point last_output = Clock::now();
    Clock::time_point last_key = Clock::now();
    std::optional<Clock::time_point> deadline;
    bool timed_out = false;
    bool hung_up = false;
    bool line_closed = false; // the door's end closed or gone
};

Clock::time_point after(double seconds)
{
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double seconds_since(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = write(fd, bytes.data(), bytes.size());
        if (count > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno != EINTR && errno != EAGAIN)
            return; // the other end is gone
        pollfd out = {fd, POLLOUT, 0};
        poll(&out, 1, PASS_MS);
    }
}

void show(Call& call, std::string_view data)
{
    call.terminal.feed(data);
    const std::string utf8 = caller_text_as_utf8(data, call.options.charset);
    record_shown(call.recordings, utf8);
    if (call.interactive)
        write_all(STDOUT_FILENO, utf8);
}

void send_to_door(Call& call, std::string_view bytes)
{
    const int fd = caller_end_of(call.line);
    if (fd >= 0 && !call.hung_up)
        write_all(fd, bytes);
}

void receive(Call& call, std::string_view raw)
{
    call.any_output = true;
    call.last_output = Clock::now();
    record_received(call.recordings, raw);
    if (call.line.kind != LineKind::telnet) {
        show(call, raw);
        return;
    }
    const TelnetReceived received = telnet_client_receive(call.telnet, raw);
    send_to_door(call, received.replies);
    show(call, received.data);
}

void type_keys(Call& call, std::string_view keys)
{
    call.last_key = Clock::now();
    const std::string bytes = keys_for_caller(keys, call.options.charset);
    send_to_door(call, call.line.kind == LineKind::telnet ? telnet_client_keys(bytes) : bytes);
}

void hang_up(Call& call)
{
    hang_up_line(call.line);
    call.hung_up = true;
}

// The user's keys: Ctrl-] hangs up, the rest goes to the door.
void take_user_keys(Call& call)
{
    char buffer[256];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        hang_up(call); // the user's terminal is gone
        return;
    }
    const std::string_view keys(buffer, static_cast<std::size_t>(count));
    const std::size_t leave = keys.find(LEAVE_KEY);
    type_keys(call, keys.substr(0, leave));
    if (leave != std::string_view::npos)
        hang_up(call);
}

bool read_line(Call& call, int fd)
{
    char buffer[4096];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
        receive(call, std::string_view(buffer, static_cast<std::size_t>(count)));
        return true;
    }
    if (count == 0 || (errno != EAGAIN && errno != EINTR))
        call.line_closed = true;
    return false;
}

// One pass: what the door sent, the user's keys, the door's end; true when
// something came from the door.
bool pump(Call& call, int wait_ms)
{
    enum Source { line_source, output_source, listener_source, user_source };
    std::vector<pollfd> fds;
    std::vector<Source> sources;
    const auto watch = [&fds, &sources](int fd, Source source) {
        if (fd >= 0) {
            fds.push_back({fd, POLLIN, 0});
            sources.push_back(source);
        }
    };
    if (!call.hung_up && !call.line_closed)
        watch(caller_end_of(call.line), line_source);
    watch(call.door.output, output_source);
    watch(call.line.listener, listener_source);
    if (call.interactive && !call.hung_up)
        watch(STDIN_FILENO, user_source);
    bool came = false;
    if (poll(fds.data(), fds.size(), wait_ms) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            switch (sources[i]) {
            case line_source:
                while (read_line(call, fds[i].fd))
                    came = true;
                break;
            case output_source:
                while (read_door_output(call.door)) {
                }
                break;
            case listener_source:
                accept_door_connection(call.line);
                break;
            case user_source:
                take_user_keys(call);
                break;
            }
        }
    }
    if (stop_signal != 0 && !call.hung_up)
        hang_up(call);
    if (call.deadline && Clock::now() >= *call.deadline)
        call.timed_out = true;
    return came;
}

// What the door wrote before it ended is still on its way.
void take_last_output(Call& call)
{
    for (int quiet_passes = 0; quiet_passes < 3;)
        quiet_passes = pump(call, PASS_MS) ? 0 : quiet_passes + 1;
}

bool ended(Call& call)
{
    if (call.door.exited)
        return true;
    if (!door_ended(call.door))
        return false;
    take_last_output(call);
    return true;
}

// The door's output has paused: it sent something, and nothing since the
// pause began, counted from the last key typed so that its echo is waited for.
bool output_paused(const Call& call)
{
    return call.any_output &&
           seconds_since(std::max(call.last_output, call.last_key)) >= PAUSE_SECONDS;
}

// Until the door's output has paused, the door ended or the time is out.
void settle(Call& call)
{
    const Clock::time_point start = Clock::now();
    while (!ended(call) && !call.timed_out && seconds_since(start) < SETTLE_AT_MOST_SECONDS &&
           !output_paused(call))
        pump(call, PASS_MS);
}

bool wait_for_end(Call& call, double seconds)
{
    const Clock::time_point until = after(seconds);
    while (!ended(call)) {
        if (Clock::now() >= until)
            return false;
        pump(call, PASS_MS);
    }
    return true;
}

// As a board ends a door whose caller is gone: the line hung up, SIGHUP,
// and what a door that will not end gets at last.
void end_door(Call& call)
{
    hang_up(call);
    if (ended(call))
        return;
    signal_door(call.door, SIGHUP);
    if (wait_for_end(call, END_GRACE_SECONDS))
        return;
    signal_door(call.door, SIGKILL);
    reap_door(call.door);
}

bool screen_shows(const CallerTerminal& terminal, const std::string& text)
{
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        if (terminal_row_text(terminal, row).find(text) != std::string::npos)
            return true;
    }
    return false;
}

std::string quoted(const std::string& text)
{
    return json_string(text);
}

std::optional<std::string> wait_step(Call& call, const Step& step)
{
    const Clock::time_point until = after(step.seconds);
    while (!screen_shows(call.terminal, step.text)) {
        if (call.timed_out)
            return std::nullopt;
        if (ended(call))
            return "the door ended before " + quoted(step.text) + " was on the screen";
        if (Clock::now() >= until)
            return quoted(step.text) + " was not on the screen after " +
                   std::to_string(static_cast<int>(step.seconds)) + " s";
        pump(call, PASS_MS);
    }
    return std::nullopt;
}

std::optional<std::string> write_screen(const CallerTerminal& terminal,
                                        const std::filesystem::path& path)
{
    return write_whole_record(path, terminal_screen_text(terminal));
}

// Why the step failed, or nothing when it passed.
std::optional<std::string> play_step(Call& call, const Step& step)
{
    switch (step.kind) {
    case StepKind::wait:
        return wait_step(call, step);
    case StepKind::type:
        settle(call);
        if (call.door.exited || call.hung_up)
            return std::string(call.hung_up ? "the caller had hung up" : "the door had ended");
        type_keys(call, step.text);
        return std::nullopt;
    case StepKind::sleep: {
        const Clock::time_point until = after(step.seconds);
        while (Clock::now() < until && !call.timed_out)
            pump(call, PASS_MS);
        return std::nullopt;
    }
    case StepKind::expect: {
        settle(call);
        const std::string row = terminal_row_text(call.terminal, step.row);
        if (row.find(step.text) != std::string::npos)
            return std::nullopt;
        return "row " + std::to_string(step.row) + " does not hold " + quoted(step.text) +
               ": it reads " + quoted(row);
    }
    case StepKind::hangup:
        hang_up(call);
        return std::nullopt;
    case StepKind::screen:
        settle(call);
        return write_screen(call.terminal, step.text);
    }
    return std::nullopt;
}

void report_failed_step(const Call& call, const Step& step, const std::string& reason)
{
    std::string report = "kestrel-run: step failed (script line " +
                         std::to_string(step.line_number) + "): " + step.source + "\n  " + reason +
                         "\nThe caller's screen:\n";
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        char number[8];
        std::snprintf(number, sizeof number, "%2d|", row);
        report += number + terminal_row_text(call.terminal, row) + "\n";
    }
    report += "cursor " + std::to_string(call.terminal.cursor_row()) + " " +
              std::to_string(call.terminal.cursor_column()) + "\n";
    std::cerr << report;
}

// The steps in turn; false when one failed (reported).
bool play_script(Call& call, const Script& script)
{
    for (const Step& step : script.steps) {
        const std::optional<std::string> failure = play_step(call, step);
        if (call.timed_out)
            return true;
        if (failure) {
            report_failed_step(call, step, *failure);
            return false;
        }
    }
    return true;
}

// The user's terminal raw for the call, as the caller's terminal would be.
struct UserTerminal {
    bool raw = false;
    termios saved{};
};

void make_raw(UserTerminal& user)
{
    if (tcgetattr(STDIN_FILENO, &user.saved) != 0)
        return;
    termios raw = user.saved;
    cfmakeraw(&raw);
    user.raw = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

void restore(const UserTerminal& user)
{
    if (user.raw)
        tcsetattr(STDIN_FILENO, TCSANOW, &user.saved);
}

void install_stop_handlers()
{
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGHUP, SIGINT, SIGTERM})
        sigaction(signal_number, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

} // namespace

int play_call(const RunOptions& options, CallerLine& line, DoorChild& door, Recordings& recordings,
              const Script& script, bool interactive)
{
    install_stop_handlers();
    Call call(options, line, door, recordings, interactive);
    const double timeout = options.timeout.value_or(DEFAULT_SCRIPTED_TIMEOUT_SECONDS);
    if (options.timeout || !interactive)
        call.deadline = after(timeout);
    UserTerminal user;
    if (interactive) {
        std::cerr << "kestrel-run: you are the caller; Ctrl-] hangs up.\r\n";
        make_raw(user);
    }
    const bool steps_passed = play_script(call, script);
    // A door that ended by itself has its own status, whatever step it cut.
    const bool door_ended_itself = call.door.exited;
    if (!steps_passed)
        end_door(call);
    while (!ended(call) && !call.timed_out) {
        pump(call, PASS_MS);
        if (call.hung_up && !wait_for_end(call, END_GRACE_SECONDS))
            end_door(call);
    }
    const bool ran_out = call.timed_out && !call.door.exited;
    if (ran_out)
        end_door(call);
    reap_door(door); // and what is left of its process group
    restore(user);
    std::string record_failures = close_recordings(call.recordings);
    if (options.screen) {
        if (const auto failure = write_screen(call.terminal, *options.screen))
            record_failures += *failure + "\n";
    }
    std::cerr << door_output_report(door);
    if (!record_failures.empty()) {
        std::cerr << "kestrel-run: " << record_failures;
        return STATUS_CANNOT_EXECUTE;
    }
    if (ran_out && steps_passed) {
        std::cerr << "kestrel-run: the door still ran after " << timeout
                  << " s (--timeout): it was hung up and sent SIGHUP\n";
        return STATUS_TIMED_OUT;
    }
    if (!steps_passed && !door_ended_itself)
        return STATUS_STEP_FAILED;
    if (interactive)
        std::cerr << "\r\nkestrel-run: the door ended with status " << door.status << "\n";
    return door.status;
}

} // namespace kestrel
