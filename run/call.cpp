#include "run/call.h"

#include "run/caller_line.h"
#include "run/caller_terminal.h"
#include "run/recordings.h"
#include "run/screen_checks.h"
#include "run/telnet_client.h"
#include "run/utf8_text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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
// The longest a pass waits in poll, and so about how late a loop notices that the door ended or
// that its time is out.
constexpr int PASS_MS = 20;
// Applies to a scripted call without a timeout of its own; an interactive call without one has no
// deadline.
constexpr double DEFAULT_SCRIPTED_TIMEOUT_SECONDS = 60;
constexpr char LEAVE_KEY = '\x1d'; // Ctrl-]

// A handler may interrupt the program anywhere, so it only stores the number in a type that is
// written in one piece. pump does the actual hanging up.
volatile std::sig_atomic_t stop_signal = 0;

void note_stop_signal(int signal_number)
{
    stop_signal = signal_number;
}

// A terminal kestrel-run reads the door's screen on: the caller's line, or
// the sysop's console.
struct Screen {
    explicit Screen(CallerCharset charset) : terminal(charset) {}
    CallerTerminal terminal;
    bool any_output = false;
    Clock::time_point last_output = Clock::now();
};

// One caller: his node, his line, his door, his screen, and his steps.
struct Caller {
    Caller(int number_, CallerCharset charset) : number(number_), screen(charset) {}

    int number; // from 1
    NodeFolder node;
    CallerLine line;
    DoorChild door;
    Screen screen;
    TelnetClient telnet;
    std::optional<PtyPair> console; // the door's sysop console, when played
    std::unique_ptr<Screen> sysop;  // its screen
    Recordings recordings;          // the first caller's only
    Clock::time_point last_key = Clock::now();
    char relay_last = 0; // the last byte the board's relay passed to the caller
    bool hung_up = false;
    bool line_closed = false; // the door's end closed or gone
    std::optional<Clock::time_point> hung_up_at;
    std::vector<const Step*> steps;
    std::size_t next_step = 0;
    Clock::time_point step_started;
    bool step_begun = false;
};

struct Run {
    const RunOptions& options;
    bool interactive;
    std::vector<std::unique_ptr<Caller>> callers;
    std::set<std::string> released;
    std::optional<Clock::time_point> deadline;
    bool timed_out = false;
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

// Sends everything, however little each write takes: if 4 of 10 bytes are accepted, the loop goes
// on with the other 6. The caller's end is non-blocking, so a full line gives EAGAIN, and poll
// then waits for room instead of spinning.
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

// ---- Setting up ----

// A board with no networks still has the file; --networks gives one with some.
std::string networks_dat(const RunOptions& options)
{
    if (!options.networks)
        return {};
    std::ifstream file(*options.networks, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + options.networks->string());
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// With several callers each has a node folder of his own: nodeN in --node's.
std::optional<std::filesystem::path> node_directory_of(const RunOptions& options, int number,
                                                       int callers)
{
    if (!options.node_directory || callers == 1)
        return options.node_directory;
    return *options.node_directory / ("node" + std::to_string(number));
}

std::string console_name(const Caller& caller, const RunOptions& options)
{
    if (caller.console)
        return caller.console->slave_name();
    return options.console.value_or("none");
}

// What the board sets, and no leftover of the user's own that would say
// otherwise.
Environment board_environment(const RunOptions& options, const Caller& caller,
                              const BoardCaller& board_caller)
{
    return {{"KESTREL_LINE", caller.line.value},
            {"KESTREL_CONSOLE", console_name(caller, options)},
            {"KESTREL_CALLER_CHARSET", options.charset == CallerCharset::utf8 ? "utf-8" : ""},
            {"WWIV_INSTANCE",
             options.board == Board::wwiv ? std::to_string(board_caller.node_number) : ""}};
}

void size_as_a_pc_screen(int fd)
{
    winsize size{};
    size.ws_row = SCREEN_ROWS;
    size.ws_col = SCREEN_COLUMNS;
    ioctl(fd, TIOCSWINSZ, &size);
}

// The caller's node, line and console; throws std::runtime_error (a
// BoardRefusal for the node folder) when one cannot be had.
void prepare_caller(Caller& caller, const RunOptions& options, const Script& script, int callers)
{
    if (caller.number == 1)
        open_recordings(caller.recordings, options.bytes, options.cast,
                        "kestrel-run " + options.door_command[0]);
    open_caller_line(options.line, caller.line);
    if (script.sysop || options.sysop_screen) {
        caller.console.emplace();
        size_as_a_pc_screen(caller.console->slave());
        fcntl(caller.console->master(), F_SETFL,
              fcntl(caller.console->master(), F_GETFL) | O_NONBLOCK);
        // The console mirror is UTF-8.
        caller.sysop = std::make_unique<Screen>(CallerCharset::utf8);
    }
    caller.node = open_node_folder(node_directory_of(options, caller.number, callers));
    BoardCaller board_caller = options.caller;
    board_caller.node_number += caller.number - 1;
    write_board_files(caller.node, options.board, board_caller, caller.line.door32,
                      networks_dat(options));
    // The line is named last, as boards that fill in only arguments name it,
    // so that no door opens a serial port of the machine.
    caller.door = start_door({door_arguments(options.door_command, caller.node.drop_file,
                                             caller.node.directory, caller.line.value),
                              door_environment(board_environment(options, caller, board_caller)),
                              std::nullopt, door_end_of(caller.line)});
}

// ---- The lines ----

void send_to_door(Caller& caller, std::string_view bytes)
{
    const int fd = caller_end_of(caller.line);
    if (fd >= 0 && !caller.hung_up)
        write_all(fd, bytes);
}

// What the caller types, as the line carries it: telnet doubles IAC and
// ends Enter with NUL.
void send_keys(Caller& caller, std::string_view bytes)
{
    send_to_door(caller, caller.line.kind == LineKind::telnet ? telnet_client_keys(bytes) : bytes);
}

// An ANSI terminal answers what the door asks of it (its cursor position),
// one without ANSI does not; in the user's own terminal, that terminal
// answers itself.
void show(Run& run, Caller& caller, std::string_view data)
{
    caller.screen.terminal.feed(data);
    const std::string answers = caller.screen.terminal.take_answers();
    if (!run.interactive && run.options.caller.ansi && !answers.empty())
        send_keys(caller, answers);
    caller.screen.any_output = true;
    caller.screen.last_output = Clock::now();
    const std::string utf8 = caller_text_as_utf8(data, run.options.charset);
    record_shown(caller.recordings, utf8);
    if (run.interactive)
        write_all(STDOUT_FILENO, utf8);
}

// ---- The board's own relay ----

// What a board's stdio relay makes of the door's output on its way to the
// caller: WWIV 5's turns CR LF into CR CR LF, ENiGMA's every LF into CR LF.
std::string relayed_to_caller(Caller& caller, Quirks quirks, std::string_view bytes)
{
    std::string relayed;
    for (char byte : bytes) {
        if (byte == '\n' && (quirks == Quirks::enigma || caller.relay_last == '\r'))
            relayed.push_back('\r');
        relayed.push_back(byte);
        caller.relay_last = byte;
    }
    return relayed;
}

constexpr unsigned char IAC = 0xFF;
constexpr unsigned char SB = 0xFA;
constexpr unsigned char SE = 0xF0;

// WWIV 5's relay takes a telnet client's commands out of the caller's keys,
// and with a two-byte command (IAC NOP, IAC AYT ...) the byte after it too.
std::string wwiv5_relayed_keys(std::string_view keys)
{
    std::string relayed;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto byte = static_cast<unsigned char>(keys[i]);
        if (byte != IAC || i + 1 == keys.size()) {
            relayed.push_back(keys[i]);
            continue;
        }
        const auto command = static_cast<unsigned char>(keys[++i]);
        if (command == IAC)
            relayed.push_back(keys[i]);
        else if (command == SB)
            i = std::min(keys.size(), keys.find(std::string{char(IAC), char(SE)}, i)) + 1;
        else
            ++i; // an option command's option, or the byte a two-byte command loses
    }
    return relayed;
}

void receive(Run& run, Caller& caller, std::string_view raw_bytes)
{
    const std::string relayed = run.options.quirks == Quirks::none
                                    ? std::string(raw_bytes)
                                    : relayed_to_caller(caller, run.options.quirks, raw_bytes);
    const std::string_view raw = relayed;
    record_received(caller.recordings, raw);
    if (caller.line.kind != LineKind::telnet) {
        show(run, caller, raw);
        return;
    }
    const TelnetReceived received = telnet_client_receive(caller.telnet, raw);
    send_to_door(caller, received.replies);
    show(run, caller, received.data);
}

void type_keys(const Run& run, Caller& caller, std::string_view keys)
{
    caller.last_key = Clock::now();
    std::string bytes = keys_for_caller(keys, run.options.charset);
    if (run.options.quirks == Quirks::wwiv5)
        bytes = wwiv5_relayed_keys(bytes);
    send_keys(caller, bytes);
}

void hang_up(Caller& caller)
{
    hang_up_line(caller.line);
    caller.hung_up = true;
    caller.hung_up_at = Clock::now();
}

// The user's keys: Ctrl-] hangs up, the rest goes to the door.
void take_user_keys(const Run& run, Caller& caller)
{
    char buffer[256];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        hang_up(caller); // the user's terminal is gone
        return;
    }
    const std::string_view keys(buffer, static_cast<std::size_t>(count));
    const std::size_t leave = keys.find(LEAVE_KEY);
    type_keys(run, caller, keys.substr(0, leave));
    if (leave != std::string_view::npos)
        hang_up(caller);
}

void read_line(Run& run, Caller& caller, int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            receive(run, caller, std::string_view(buffer, static_cast<std::size_t>(count)));
            continue;
        }
        if (count == 0 || (errno != EAGAIN && errno != EINTR))
            caller.line_closed = true;
        return;
    }
}

// The sysop's console: what the door mirrors there. A console whose door
// has closed it reads EIO; it is kept for the last screen.
void read_console(Caller& caller)
{
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(caller.console->master(), buffer, sizeof buffer)) > 0) {
        caller.sysop->terminal.feed(std::string_view(buffer, static_cast<std::size_t>(count)));
        caller.sysop->any_output = true;
        caller.sysop->last_output = Clock::now();
    }
}

enum class Source { line, output, listener, user, console };

struct Watched {
    Caller* caller;
    Source source;
};

// One pass over every caller: what the doors sent, the user's keys, the
// doors' ends.
void pump(Run& run, int wait_ms)
{
    std::vector<pollfd> fds;
    std::vector<Watched> watched;
    const auto watch = [&fds, &watched](int fd, Caller& caller, Source source) {
        if (fd >= 0) {
            fds.push_back({fd, POLLIN, 0});
            watched.push_back({&caller, source});
        }
    };
    for (const auto& caller : run.callers) {
        if (!caller->hung_up && !caller->line_closed)
            watch(caller_end_of(caller->line), *caller, Source::line);
        watch(caller->door.output, *caller, Source::output);
        watch(caller->line.listener, *caller, Source::listener);
        if (caller->console)
            watch(caller->console->master(), *caller, Source::console);
    }
    if (run.interactive && !run.callers.front()->hung_up)
        watch(STDIN_FILENO, *run.callers.front(), Source::user);
    if (poll(fds.data(), fds.size(), wait_ms) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            Caller& caller = *watched[i].caller;
            switch (watched[i].source) {
            case Source::line:
                read_line(run, caller, fds[i].fd);
                break;
            case Source::output:
                while (read_door_output(caller.door)) {
                }
                break;
            case Source::listener:
                accept_door_connection(caller.line);
                break;
            case Source::user:
                take_user_keys(run, caller);
                break;
            case Source::console:
                read_console(caller);
                break;
            }
        }
    }
    for (const auto& caller : run.callers) {
        if (stop_signal != 0 && !caller->hung_up)
            hang_up(*caller);
    }
    if (run.deadline && Clock::now() >= *run.deadline)
        run.timed_out = true;
}

// What the door wrote before it ended is still on its way.
void take_last_output(Run& run)
{
    for (int quiet_passes = 0; quiet_passes < 3; ++quiet_passes)
        pump(run, PASS_MS);
}

bool ended(Run& run, Caller& caller)
{
    if (caller.door.exited)
        return true;
    if (!door_ended(caller.door))
        return false;
    // WWIV 5's relay stops at once when the door ends, and what the door
    // still had on its way is lost.
    if (run.options.quirks == Quirks::wwiv5)
        caller.line_closed = true;
    else
        take_last_output(run);
    return true;
}

bool wait_for_end(Run& run, Caller& caller, double seconds)
{
    const Clock::time_point until = after(seconds);
    while (!ended(run, caller)) {
        if (Clock::now() >= until)
            return false;
        pump(run, PASS_MS);
    }
    return true;
}

// As a board ends a door whose caller is gone: the line hung up, SIGHUP,
// and what a door that will not end gets at last.
void end_door(Run& run, Caller& caller)
{
    if (!caller.hung_up)
        hang_up(caller);
    if (ended(run, caller))
        return;
    signal_door(caller.door, SIGHUP);
    if (wait_for_end(run, caller, END_GRACE_SECONDS))
        return;
    signal_door(caller.door, SIGKILL);
    reap_door(caller.door);
}

// ---- The steps ----

// The door's output has paused: it sent something, and nothing since the
// pause began, counted from the last key typed so that its echo is waited
// for. The sysop's console counts as output too.
bool output_paused(const Caller& caller)
{
    Clock::time_point last = std::max(caller.screen.last_output, caller.last_key);
    if (caller.sysop)
        last = std::max(last, caller.sysop->last_output);
    return caller.screen.any_output && seconds_since(last) >= PAUSE_SECONDS;
}

// The screen has settled for a look or a key: the output paused, the door
// ended, the time out, or the step has waited long enough.
bool settled(Run& run, Caller& caller)
{
    return output_paused(caller) || ended(run, caller) || run.timed_out ||
           seconds_since(caller.step_started) >= SETTLE_AT_MOST_SECONDS;
}

enum class Progress { pending, done, failed };

struct StepResult {
    Progress progress;
    std::string reason; // why it failed
};

const StepResult PENDING = {Progress::pending, ""};
const StepResult DONE = {Progress::done, ""};

StepResult failed(std::string reason)
{
    return {Progress::failed, std::move(reason)};
}

StepResult checked(const std::optional<std::string>& failure)
{
    return failure ? failed(*failure) : DONE;
}

std::optional<std::string> write_screen(const CallerTerminal& terminal,
                                        const std::filesystem::path& path)
{
    return write_whole_record(path, terminal_screen_text(terminal));
}

StepResult wait_step(Run& run, Caller& caller, const Step& step)
{
    if (screen_shows(caller.screen.terminal, step.match()))
        return DONE;
    if (run.timed_out)
        return PENDING;
    if (ended(run, caller)) // with what it wrote last taken in
        return screen_shows(caller.screen.terminal, step.match())
                   ? DONE
                   : failed("the door ended before " + match_shown(step.match()) +
                            " was on the screen");
    if (seconds_since(caller.step_started) >= step.seconds) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", step.seconds);
        return failed(match_shown(step.match()) + " was not on the screen after " + seconds + " s");
    }
    return PENDING;
}

StepResult keys_step(Run& run, Caller& caller, const Step& step)
{
    if (!settled(run, caller))
        return PENDING;
    if (caller.door.exited || caller.hung_up)
        return failed(caller.hung_up ? "the caller had hung up" : "the door had ended");
    if (step.kind == StepKind::type) {
        type_keys(run, caller, step.text);
    } else {
        // The sysop's keys in one write, as his terminal's Meta sends them.
        caller.last_key = Clock::now();
        write_all(caller.console->master(), step.text);
    }
    return DONE;
}

StepResult play_step(Run& run, Caller& caller, const Step& step)
{
    switch (step.kind) {
    case StepKind::wait:
        return wait_step(run, caller, step);
    case StepKind::type:
    case StepKind::sysop_type:
        return keys_step(run, caller, step);
    case StepKind::sleep:
        return seconds_since(caller.step_started) >= step.seconds ? DONE : PENDING;
    case StepKind::expect:
    case StepKind::expect_not:
    case StepKind::cursor:
    case StepKind::colour:
        return settled(run, caller) ? checked(check_screen(caller.screen.terminal, step)) : PENDING;
    case StepKind::expect_sysop:
        return settled(run, caller) ? checked(check_screen(caller.sysop->terminal, step)) : PENDING;
    case StepKind::hangup:
        hang_up(caller);
        return DONE;
    case StepKind::screen:
        return settled(run, caller) ? checked(write_screen(caller.screen.terminal, step.text))
                                    : PENDING;
    case StepKind::hold:
        return run.released.count(step.text) != 0 ? DONE : PENDING;
    case StepKind::release:
        run.released.insert(step.text);
        return DONE;
    }
    return DONE;
}

std::string screen_report(const CallerTerminal& terminal)
{
    std::string report;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        char number[8];
        std::snprintf(number, sizeof number, "%2d|", row);
        report += number + terminal_row_text(terminal, row) + "\n";
    }
    return report + "cursor " + std::to_string(terminal.cursor_row()) + " " +
           std::to_string(terminal.cursor_column()) + "\n";
}

void report_failed_step(const Run& run, const Caller& caller, const Step& step,
                        const std::string& reason)
{
    const bool sysop_side = step.kind == StepKind::expect_sysop;
    std::string whose = sysop_side ? "sysop's" : "caller's";
    if (run.callers.size() > 1)
        whose += " (caller " + std::to_string(caller.number) + ")";
    std::cerr << "kestrel-run: step failed (script line " << step.line_number
              << "): " << step.source << "\n  " << reason << "\nThe " << whose << " screen:\n"
              << screen_report(sysop_side ? caller.sysop->terminal : caller.screen.terminal);
}

// Plays the caller's steps as far as they go now; false when one failed
// (reported).
bool advance(Run& run, Caller& caller)
{
    while (caller.next_step < caller.steps.size()) {
        const Step& step = *caller.steps[caller.next_step];
        if (!caller.step_begun) {
            caller.step_started = Clock::now();
            caller.step_begun = true;
        }
        const StepResult result = play_step(run, caller, step);
        if (result.progress == Progress::pending)
            return true;
        if (result.progress == Progress::failed) {
            report_failed_step(run, caller, step, result.reason);
            return false;
        }
        ++caller.next_step;
        caller.step_begun = false;
    }
    return true;
}

bool steps_left(const Caller& caller)
{
    return caller.next_step < caller.steps.size();
}

// Every caller with steps left waits at a point nobody is left to release.
Caller* held_for_ever(const Run& run)
{
    Caller* first = nullptr;
    for (const auto& caller : run.callers) {
        if (!steps_left(*caller))
            continue;
        const Step& step = *caller->steps[caller->next_step];
        if (step.kind != StepKind::hold || run.released.count(step.text) != 0)
            return nullptr;
        first = first != nullptr ? first : caller.get();
    }
    return first;
}

// Every caller's steps, side by side; the caller whose step failed, or none.
Caller* play_scripts(Run& run)
{
    for (;;) {
        bool any_left = false;
        for (const auto& caller : run.callers) {
            if (!advance(run, *caller))
                return caller.get();
            any_left = any_left || steps_left(*caller);
        }
        if (!any_left || run.timed_out)
            return nullptr;
        if (Caller* held = held_for_ever(run)) {
            const Step& step = *held->steps[held->next_step];
            report_failed_step(run, *held, step,
                               "no caller is left to release \"" + step.text + "\"");
            return held;
        }
        pump(run, PASS_MS);
    }
}

bool is_keys_step(const Step& step)
{
    return step.kind == StepKind::type || step.kind == StepKind::sysop_type;
}

// ---- The run ----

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
    // raw is true only if the settings were really changed, so restore leaves standard input alone
    // when it is no terminal.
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
    // Writing to a door that has gone would otherwise kill kestrel-run; with SIGPIPE ignored,
    // write fails with EPIPE and write_all returns.
    signal(SIGPIPE, SIG_IGN);
}

bool every_door_ended(Run& run)
{
    bool all = true;
    for (const auto& caller : run.callers)
        all = ended(run, *caller) && all;
    return all;
}

// Until every door has ended by itself, or its caller hung up and it was
// given its time, or the run's time is out.
void wait_for_the_doors(Run& run)
{
    while (!every_door_ended(run) && !run.timed_out) {
        pump(run, PASS_MS);
        for (const auto& caller : run.callers) {
            if (caller->hung_up_at && !caller->door.exited &&
                seconds_since(*caller->hung_up_at) >= END_GRACE_SECONDS)
                end_door(run, *caller);
        }
    }
}

// The first caller's records; the failures, one a line.
std::string write_records(Caller& first, const RunOptions& options)
{
    std::string failures = close_recordings(first.recordings);
    const auto record = [&failures](const std::optional<std::filesystem::path>& path,
                                    const std::string& text) {
        if (!path)
            return;
        if (const auto failure = write_whole_record(*path, text))
            failures += *failure + "\n";
    };
    record(options.screen, terminal_screen_text(first.screen.terminal));
    record(options.screen_colours, terminal_colours_text(first.screen.terminal));
    if (first.sysop)
        record(options.sysop_screen, terminal_screen_text(first.sysop->terminal));
    return failures;
}

// The steps addressed to the caller (@N) and those for every caller.
std::vector<const Step*> steps_of(const Script& script, int number)
{
    std::vector<const Step*> steps;
    for (const Step& step : script.steps) {
        if (step.caller == 0 || step.caller == number)
            steps.push_back(&step);
    }
    return steps;
}

int exit_status(Run& run, const Caller* failed_caller, bool failed_door_ended_itself,
                double timeout)
{
    if (failed_caller != nullptr)
        return failed_door_ended_itself ? failed_caller->door.status : STATUS_STEP_FAILED;
    if (run.timed_out && !every_door_ended(run)) {
        std::cerr << "kestrel-run: the door still ran after " << timeout
                  << " s (--timeout): it was hung up and sent SIGHUP\n";
        return STATUS_TIMED_OUT;
    }
    for (const auto& caller : run.callers) {
        if (caller->door.status != 0)
            return caller->door.status;
    }
    return 0;
}

// Plays the calls of callers that have all started.
int play_calls(Run& run)
{
    const double timeout = run.options.timeout.value_or(DEFAULT_SCRIPTED_TIMEOUT_SECONDS);
    if (run.options.timeout || !run.interactive)
        run.deadline = after(timeout);
    UserTerminal user;
    if (run.interactive) {
        std::cerr << "kestrel-run: you are the caller; Ctrl-] hangs up.\r\n";
        make_raw(user);
    }
    Caller* failed_caller = play_scripts(run);
    // Keys for a door that ended by itself leave it its own status; a look
    // that failed is a failure whatever the door did.
    const bool failed_door_ended_itself =
        failed_caller != nullptr && failed_caller->door.exited &&
        is_keys_step(*failed_caller->steps[failed_caller->next_step]);
    if (failed_caller != nullptr) {
        for (const auto& caller : run.callers)
            end_door(run, *caller);
    }
    wait_for_the_doors(run);
    const bool ran_out = run.timed_out && !every_door_ended(run);
    int status = exit_status(run, failed_caller, failed_door_ended_itself, timeout);
    if (ran_out) {
        for (const auto& caller : run.callers)
            end_door(run, *caller);
    }
    restore(user);
    for (const auto& caller : run.callers) {
        reap_door(caller->door); // and what is left of its process group
        std::cerr << door_output_report(caller->door);
    }
    const std::string record_failures = write_records(*run.callers.front(), run.options);
    if (!record_failures.empty()) {
        std::cerr << "kestrel-run: " << record_failures;
        return STATUS_CANNOT_EXECUTE;
    }
    if (run.interactive)
        std::cerr << "\r\nkestrel-run: the door ended with status " << status << "\n";
    return status;
}

} // namespace

int run_calls(const RunOptions& options, const Script& script, bool interactive)
{
    install_stop_handlers();
    Run run{options, interactive, {}, {}, std::nullopt, false};
    const int callers = std::max(script.callers, options.callers);
    int status = 0;
    // Several callers' node folders are in --node's folder.
    NodeFolder nodes_folder;
    try {
        if (callers > 1 && options.node_directory)
            nodes_folder = open_node_folder(options.node_directory);
        for (int number = 1; number <= callers; ++number) {
            run.callers.push_back(std::make_unique<Caller>(number, options.charset));
            Caller& caller = *run.callers.back();
            caller.steps = steps_of(script, number);
            prepare_caller(caller, options, script, callers);
            if (!caller.door.failure.empty()) {
                std::cerr << "kestrel-run: cannot run " << caller.door.failure << "\n";
                status = STATUS_NOT_FOUND;
                break;
            }
        }
    } catch (const std::exception& failure) {
        std::cerr << "kestrel-run: " << failure.what() << "\n";
        status = STATUS_CANNOT_EXECUTE;
    }
    if (status == 0) {
        status = play_calls(run);
    } else {
        for (const auto& caller : run.callers) {
            if (caller->door.pid > 0 && !caller->door.reaped)
                end_door(run, *caller);
            reap_door(caller->door);
        }
    }
    for (const auto& caller : run.callers) {
        if (!options.keep)
            clear_node_folder(caller->node);
        else if (!caller->node.directory.empty())
            std::cerr << "kestrel-run: the node folder is kept: " << caller->node.directory.string()
                      << "\n";
    }
    if (!options.keep)
        clear_node_folder(nodes_folder);
    return status;
}

} // namespace kestrel
