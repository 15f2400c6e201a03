/*
 * Runs the door's binary as a child process and plays the caller and the console to it. The
 * constructor sets up the line, the console, the environment and an output pipe, then forks and
 * executes the door in its node directory. The waiting methods alternate reap, which looks for the
 * door's end, with pump, which collects what has arrived. The destructor kills a door still
 * running. Separately, parse_snapshot turns a screen dump into rows of glyphs and attributes.
 */
#include "support/door_process.h"

#include "board/board_side.h"
#include "kestrel/platform/internal/glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(double seconds)
{
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Gives poll a wait of at most at_most_ms: with 300 ms left and a limit of 20 it is 20, with 7
// left it is 7. Past the deadline it is 0, as poll takes a negative time for waiting without end.
int ms_until(Clock::time_point deadline, int at_most_ms)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return static_cast<int>(std::min<long long>(left, at_most_ms));
}

// Appends what fd has now; false once it has nothing more to give.
bool drain(int fd, std::string& into)
{
    char buffer[4096];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
        into.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    // End of file, an error and nothing waiting all give false. pump repeats the call until then,
    // so fd has to be non-blocking.
    return false;
}

void set_non_blocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A write may take part of the bytes; the rest goes in the next round. A call interrupted by a
// signal is repeated, while other errors throw, including a full buffer on a non-blocking
// descriptor.
void write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw std::runtime_error("write to a pseudo-terminal failed");
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

// Writes into a terminal until it takes no more, as a terminal nobody reads
// ends up.
void fill_output_buffers(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    // Without this the last write would wait for a reader that never comes; now the full buffer
    // ends the loop.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, '.');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    // A door that inherits the descriptor shares these flags, so they go back to what they were.
    fcntl(fd, F_SETFL, flags);
}

// UTF-8 to code points; the snapshot holds nothing but well-formed UTF-8.
std::u32string decode_utf8(const std::string& text)
{
    std::u32string decoded;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + static_cast<std::size_t>(length) > text.size())
            throw std::runtime_error("snapshot: cut UTF-8 sequence");
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. Each further byte adds six bits, so E2 94 80 gives 2, then 0x94, then
        // 0x2500.
        char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            code_point = (code_point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        decoded.push_back(code_point);
        i += static_cast<std::size_t>(length);
    }
    return decoded;
}

} // namespace

DoorProcess::DoorProcess(DoorRunOptions options) : options_(std::move(options))
{
    // The door's environment is built from nothing; of the test's own it gets TZ, if that is set.
    std::vector<std::string> environment = {"KESTREL_SCREEN_DUMP=" + snapshot_path().string()};
    // The board's own PATH when the test gives one.
    if (std::none_of(options_.environment.begin(), options_.environment.end(),
                     [](const auto& variable) { return variable.first == "PATH"; }))
        environment.push_back("PATH=/usr/bin:/bin");
    if (const char* tz = std::getenv("TZ"))
        environment.push_back(std::string("TZ=") + tz);
    const bool on_socket = options_.caller_line == CallerLine::socket ||
                           options_.caller_line == CallerLine::telnet_socket;
    // Without a line variable, a caller on stdio or a socket is still there
    // for the drop file to name.
    if (!options_.line_variable.empty() || options_.caller_line != CallerLine::named_device) {
        std::string line_value;
        if (options_.caller_line == CallerLine::tcp) {
            listener_.emplace(options_.tcp_host);
            line_value = listener_->line_value();
            // The port is known once the listener is open, so the nine characters of {srvPort} are
            // replaced here, at their first place in each argument.
            for (std::string& argument : options_.arguments) {
                const std::size_t at = argument.find("{srvPort}");
                if (at != std::string::npos)
                    argument.replace(at, 9, std::to_string(listener_->port()));
            }
        } else if (on_socket) {
            caller_socket_.emplace(options_.socket_kind);
            line_value = options_.caller_line == CallerLine::socket ? "fd:" : "telnet:";
            // This is the number the socket will have in the door, where the child puts it after
            // the fork, not its number here.
            line_value += std::to_string(CALLER_SOCKET_FD);
        } else {
            caller_.emplace();
            line_value =
                options_.caller_line == CallerLine::stdio ? "stdio" : caller_->slave_name();
        }
        if (!options_.line_variable.empty())
            environment.push_back(options_.line_variable + "=" + line_value);
    }
    if (on_socket && options_.caller_stalled)
        fill_output_buffers(caller_socket_->door_end());
    else if (caller_ && options_.caller_stalled)
        tcflow(caller_->slave(), TCOOFF); // as the caller's XOFF stops it
    if (options_.console_on_stdio) {
        console_.emplace();
    } else if (options_.console) {
        console_.emplace();
        environment.push_back("KESTREL_CONSOLE=" + console_->slave_name());
        if (options_.console_stalled)
            fill_output_buffers(console_->slave());
    } else if (options_.console_variable) {
        environment.push_back("KESTREL_CONSOLE=none");
    }
    for (const auto& [name, value] : options_.environment) {
        std::string named = value;
        if (caller_ && named == CALLER_TERMINAL_NAME)
            named = caller_->slave_name();
        environment.emplace_back(name + "=").append(named);
    }
    if (options_.binary.empty())
        throw std::logic_error("DoorRunOptions names no binary");
    std::vector<std::string> arguments = {options_.binary.string()};
    arguments.insert(arguments.end(), options_.arguments.begin(), options_.arguments.end());
    // Strings and lists are made before the fork, because allocating memory is not
    // async-signal-safe and the child must not do it.
    std::vector<char*> argv = c_strings(arguments);
    std::vector<char*> envp = c_strings(environment);
    const std::string directory = options_.node_directory.string();
    // -1 stands for a door without a terminal on its standard streams: it gets /dev/null and the
    // output pipe. A console on stdio takes the place of a caller's terminal there.
    int stdio_fd = caller_ && options_.caller_line == CallerLine::stdio ? caller_->slave() : -1;
    if (options_.console_on_stdio)
        stdio_fd = console_->slave();
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : options_.blocked_signals)
        sigaddset(&blocked, signal_number);
    const int socket_fd = caller_socket_ ? caller_socket_->door_end() : -1;

    int output_pipe[2];
    if (pipe2(output_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Read before the door exists, so that a later reading can show whether the door changed the
    // flags of its line.
    initial_caller_line_flags_ = caller_line_status_flags();
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        // A runner started with & ignores SIGQUIT, which the door then leaves
        // ignored; the tests kill it with that signal.
        signal(SIGQUIT, SIG_DFL);
        if (stdio_fd >= 0) {
            // As forkpty does: a session of its own, the terminal its
            // controlling one, so its hanging up sends SIGHUP.
            setsid();
            // Only a session leader can take a controlling terminal, hence setsid first.
            ioctl(stdio_fd, TIOCSCTTY, 0);
            dup2(stdio_fd, STDIN_FILENO);
            dup2(stdio_fd, STDOUT_FILENO);
            dup2(stdio_fd, STDERR_FILENO);
        } else {
            const int null_input = open("/dev/null", O_RDONLY);
            dup2(null_input, STDIN_FILENO);
            dup2(output_pipe[1], STDOUT_FILENO);
            dup2(output_pipe[1], STDERR_FILENO);
        }
        // dup2 onto the same number does nothing and would leave a close-on-exec flag in place, so
        // in that case the flag is cleared by hand. Otherwise the copy dup2 makes stays open
        // across exec.
        if (socket_fd == CALLER_SOCKET_FD)
            fcntl(socket_fd, F_SETFD, 0);
        else if (socket_fd >= 0)
            dup2(socket_fd, CALLER_SOCKET_FD);
        // _exit skips the exit handlers and buffered output copied from the test process. 126
        // means the directory could not be entered, 127 that the binary could not be started; a
        // relative binary path is looked up from the new directory.
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(output_pipe[1]);
    output_fd_ = output_pipe[0];
    if (stdio_fd >= 0) {
        // The door writes nothing there: its output is a terminal's.
        close(output_fd_);
        output_fd_ = -1;
    }
    // Drained without blocking: a read must never wait past a deadline.
    if (output_fd_ >= 0)
        set_non_blocking(output_fd_);
    if (caller_fd() >= 0)
        set_non_blocking(caller_fd());
    if (console_)
        set_non_blocking(console_->master());
}

// Collects a door that has ended and kills one that has not, so none outlives the object. The
// descriptors are closed afterwards because reap may still read from them.
DoorProcess::~DoorProcess()
{
    if (!reap())
        kill_door();
    if (output_fd_ >= 0)
        close(output_fd_);
    if (connection_ >= 0)
        close(connection_);
}

void DoorProcess::stop_listening()
{
    if (listener_)
        listener_->close_listener();
}

std::filesystem::path DoorProcess::snapshot_path() const
{
    return options_.node_directory / options_.snapshot_name;
}

void DoorProcess::pump(int wait_ms)
{
    if (listener_ && connection_ < 0)
        connection_ = listener_->accept_connection();
    // The two lists run in step: what arrives on fds[i] goes to sinks[i], and a null sink marks
    // the listener, which has no bytes to read.
    std::vector<pollfd> fds;
    std::vector<std::string*> sinks;
    if (listener_ && listener_->fd() >= 0) {
        // A connection to come ends the poll; the next pump takes it.
        fds.push_back({listener_->fd(), POLLIN, 0});
        sinks.push_back(nullptr);
    }
    // A stalled caller is left out, since reading from its end could free the line again.
    if (caller_fd() >= 0 && !options_.caller_stalled) {
        fds.push_back({caller_fd(), POLLIN, 0});
        sinks.push_back(&caller_received_);
    }
    if (console_ && !options_.console_stalled) {
        fds.push_back({console_->master(), POLLIN, 0});
        sinks.push_back(&console_received_);
    }
    if (output_fd_ >= 0) {
        fds.push_back({output_fd_, POLLIN, 0});
        sinks.push_back(&output_);
    }
    if (poll(fds.data(), fds.size(), wait_ms) <= 0)
        return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if ((fds[i].revents & POLLIN) != 0 && sinks[i] != nullptr)
            while (drain(fds[i].fd, *sinks[i])) {
            }
    }
}

// True once no door is left to wait for, whether it ended by itself or kill_door took it. WNOHANG
// makes waitpid return at once while the door runs.
bool DoorProcess::reap()
{
    if (exit_status_ >= 0 || pid_ < 0)
        return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_)
        return false;
    // A door ended by a signal counts as 128 plus the signal's number, as in a shell: SIGKILL, 9,
    // gives 137.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // What the door wrote before it ended is still waiting in the pipes.
    for (int pass = 0; pass < 3; ++pass)
        pump(20);
    return true;
}

// received refers to the text pump appends to, and the search covers all of it, so a pattern that
// came earlier matches at once.
bool DoorProcess::wait_for(const std::string& received, std::string_view pattern,
                           double timeout_seconds)
{
    const auto deadline = deadline_after(timeout_seconds);
    while (received.find(pattern) == std::string::npos) {
        // reap collects the door's last output, so the text is searched once more before giving
        // up.
        if (Clock::now() >= deadline || reap())
            return received.find(pattern) != std::string::npos;
        pump(ms_until(deadline, 20));
    }
    return true;
}

bool DoorProcess::wait_for_caller(std::string_view pattern, double timeout_seconds)
{
    return wait_for(caller_received_, pattern, timeout_seconds);
}

bool DoorProcess::wait_for_console(std::string_view pattern, double timeout_seconds)
{
    return wait_for(console_received_, pattern, timeout_seconds);
}

int DoorProcess::caller_fd() const
{
    if (caller_)
        return caller_->master();
    if (listener_)
        return connection_;
    return caller_socket_ ? caller_socket_->caller_end() : -1;
}

void DoorProcess::send_caller(std::string_view bytes)
{
    if (caller_fd() < 0)
        throw std::logic_error("the door runs without a caller's line");
    write_all(caller_fd(), bytes);
}

int DoorProcess::caller_line_status_flags() const
{
    // This reads the door's end. The flags belong to the open line rather than to one process, so
    // a change by a door that inherited it shows here; -1 means TCP or no line.
    if (caller_)
        return fcntl(caller_->slave(), F_GETFL);
    return caller_socket_ ? fcntl(caller_socket_->door_end(), F_GETFL) : -1;
}

void DoorProcess::hang_up_caller()
{
    if (caller_)
        caller_->hang_up();
    if (caller_socket_)
        caller_socket_->hang_up();
    if (connection_ >= 0)
        close(connection_);
    // Keeps the descriptor from being closed twice, and lets pump take another connection.
    connection_ = -1;
}

bool DoorProcess::caller_at_end_of_file() const
{
    char byte = 0;
    // recv gives 0 once the other end has closed and nothing is left to read; MSG_PEEK leaves a
    // waiting byte in place. On a terminal recv fails, so the answer is false.
    return caller_fd() >= 0 && recv(caller_fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void DoorProcess::hang_up_console()
{
    if (console_)
        console_->hang_up();
}

void DoorProcess::send_console(std::string_view bytes)
{
    if (!console_)
        throw std::logic_error("the door runs without a console");
    write_all(console_->master(), bytes);
}

bool DoorProcess::ended_within(double seconds)
{
    const auto deadline = deadline_after(seconds);
    while (!reap()) {
        if (Clock::now() >= deadline)
            return false;
        pump(ms_until(deadline, 20));
    }
    return true;
}

// A door killed here keeps its negative exit status, which tells callers it did not end by itself.
// Once reap has collected the status, the process number may belong to another process, so no
// signal is sent.
int DoorProcess::kill_door()
{
    if (exit_status_ < 0 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    return exit_status_;
}

int DoorProcess::wait_exit(double timeout_seconds)
{
    return ended_within(timeout_seconds) ? exit_status_ : kill_door();
}

int DoorProcess::wait_exit_pressing_console_key(std::string_view key, int interval_ms,
                                                double timeout_seconds)
{
    const auto deadline = deadline_after(timeout_seconds);
    while (Clock::now() < deadline) {
        send_console(key);
        // 1000.0 keeps the fraction: 100 ms is 0.1 s, where whole numbers would give 0. The key is
        // sent again after each interval, and the last wait may run past the deadline by up to one
        // interval.
        if (ended_within(interval_ms / 1000.0))
            return exit_status_;
    }
    return kill_door();
}

std::string Snapshot::row_text(int row) const
{
    return text_at(row, 1, 80);
}

std::string Snapshot::screen_text(std::string_view row_end) const
{
    std::string text;
    for (int row = 1; row <= 25; ++row)
        text += row_text(row) + std::string(row_end);
    return text;
}

std::string Snapshot::text_at(int row, int column, int count) const
{
    std::string text;
    // at throws for a row that does not exist. Cells are code points, so counting glyphs counts
    // columns; a count beyond the row's end is cut.
    const std::u32string& cells = rows.at(static_cast<std::size_t>(row - 1));
    for (char32_t glyph :
         cells.substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(count)))
        append_utf8(text, glyph);
    return text;
}

Snapshot parse_snapshot(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    Snapshot snapshot;
    const auto next_line = [&in, &line](const char* what) {
        if (!std::getline(in, line))
            throw std::runtime_error(std::string("snapshot: no ") + what);
    };
    next_line("header");
    if (line != "KESTREL SCREEN 80x25")
        throw std::runtime_error("snapshot: bad header " + line);
    next_line("cursor line");
    char shown[16] = {};
    if (std::sscanf(line.c_str(), "cursor %d %d %15s", &snapshot.cursor_row,
                    &snapshot.cursor_column, shown) != 3)
        throw std::runtime_error("snapshot: bad cursor line " + line);
    snapshot.cursor_shown = std::string(shown) == "shown";
    next_line("window line");
    if (std::sscanf(line.c_str(), "window %d %d", &snapshot.window_top, &snapshot.window_bottom) !=
        2)
        throw std::runtime_error("snapshot: bad window line " + line);
    for (std::u32string& row : snapshot.rows) {
        next_line("text row");
        row = decode_utf8(line);
        if (row.size() != 80)
            throw std::runtime_error("snapshot: a text row of " + std::to_string(row.size()) +
                                     " glyphs");
    }
    for (auto& attributes : snapshot.attributes) {
        next_line("attribute row");
        if (line.size() != 160)
            throw std::runtime_error("snapshot: an attribute row of " +
                                     std::to_string(line.size()));
        // Two hex digits a column: column index 2 is characters 4 and 5, and 0B there gives 11.
        for (std::size_t column = 0; column < 80; ++column)
            attributes[column] =
                static_cast<std::uint8_t>(std::stoi(line.substr(column * 2, 2), nullptr, 16));
    }
    return snapshot;
}

Snapshot read_snapshot(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("no snapshot at " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return parse_snapshot(text.str());
}

std::filesystem::path example_door_binary(const char* variable, const std::filesystem::path& built)
{
    // The variable wins over the built path whenever it is set, even to an empty text.
    const char* outside = std::getenv(variable);
    return outside != nullptr ? std::filesystem::path(outside) : built;
}

double seconds_since(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double record_seconds_to_end(Clock::time_point since, std::string_view after)
{
    const double seconds = seconds_since(since);
    ::testing::Test::RecordProperty("seconds_to_end", std::to_string(seconds));
    // A string_view need not end in a NUL, so its length is passed to printf.
    std::printf("ended %.3f s after %.*s\n", seconds, static_cast<int>(after.size()), after.data());
    return seconds;
}

} // namespace kestrel
