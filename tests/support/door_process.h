// The built kestrel run as a board runs it, for end-to-end tests: in a node
// directory, its caller's line and its sysop console on pseudo-terminals,
// the sysop snapshot written at the end. Every wait has a time limit, so a
// door that hangs fails the test instead of stopping the suite.
#pragma once

#include "run/stream_sockets.h"
#include "support/loopback_listener.h"
#include "support/pty_pair.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace kestrel {

// How the caller's line reaches the door.
enum class CallerLine {
    // line_variable names a pseudo-terminal the test holds.
    named_device,
    // The pseudo-terminal is the door's standard input, output and error and
    // its controlling terminal, as a board that uses forkpty hands a caller
    // over; line_variable says "stdio".
    stdio,
    // One end of a loopback TCP connection on CALLER_SOCKET_FD;
    // line_variable says "fd:N" or "telnet:N".
    socket,
    telnet_socket,
    // The door connects to a loopback port the test listens on, as ENiGMA's
    // socket mode has it: line_variable names "tcp:HOST:PORT" (HOST from
    // tcp_host), and "{srvPort}" in an argument stands for the port.
    tcp,
};

// What a sysop's 25-row terminal receives last: its own colours, the cursor
// on a fresh line below the page (the LF as a pty's output processing makes
// it CR LF) and shown.
constexpr std::string_view CONSOLE_HAND_BACK = "\x1b[0m\x1b[25;1H\r\n\x1b[?25h";

// A value of DoorRunOptions::environment that stands for the caller's
// pseudo-terminal's name.
constexpr std::string_view CALLER_TERMINAL_NAME = "{callerTerminal}";

// The descriptor a socket caller is handed over on.
constexpr int CALLER_SOCKET_FD = 9;

struct DoorRunOptions {
    std::filesystem::path binary; // KESTREL_BINARY
    std::filesystem::path node_directory;
    std::vector<std::string> arguments = {"CHAIN.TXT"};
    // Added to the door's otherwise empty environment (PATH and TZ aside).
    std::vector<std::pair<std::string, std::string>> environment;
    // The environment variable that names the caller's line, KESTREL_COM2
    // for a drop file's COM2. Empty names none: a named device is then not
    // made, a stdio or socket caller is there for a drop file to name.
    std::string line_variable = "KESTREL_COM2";
    CallerLine caller_line = CallerLine::named_device;
    StreamSockets::Kind socket_kind = StreamSockets::Kind::loopback_tcp;
    std::string tcp_host = "127.0.0.1"; // or "[::1]"
    bool console = true;                // KESTREL_CONSOLE names a pseudo-terminal, else "none"
    // False leaves KESTREL_CONSOLE unset, so the door chooses by its own rule.
    bool console_variable = true;
    // The sysop snapshot's file in node_directory; doors sharing a directory
    // each need their own.
    std::string snapshot_name = "snapshot.txt";
    // The sysop's terminal reads nothing (a dead ssh session): its buffers
    // are full before the door starts, and the test never reads it.
    bool console_stalled = false;
    // The caller's side takes nothing either: a terminal's output stopped
    // as by the caller's XOFF, a socket's buffers full (a dead connection),
    // before the door starts; the test never reads them.
    bool caller_stalled = false;
    // The console's pseudo-terminal is the door's standard input, output and
    // error and its controlling terminal, as when the sysop starts the door
    // from a terminal: its hang-up sends SIGHUP. KESTREL_CONSOLE is unset.
    bool console_on_stdio = false;
    // Blocked in the door as it starts, as a board forking from a thread
    // with them blocked hands the mask on.
    std::vector<int> blocked_signals;
};

class DoorProcess {
public:
    // Starts the door; the snapshot goes to node_directory/snapshot_name.
    explicit DoorProcess(DoorRunOptions options);
    // Kills the door if it still runs.
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    // Collects output until what the caller received holds pattern; false
    // when timeout_seconds passed or the door ended first.
    bool wait_for_caller(std::string_view pattern, double timeout_seconds = 10);
    // The same for what the sysop's terminal received.
    bool wait_for_console(std::string_view pattern, double timeout_seconds = 10);

    void send_caller(std::string_view bytes);
    void send_console(std::string_view bytes);

    // The exit status once the door ended; -1 after timeout_seconds, when the
    // door is killed.
    int wait_exit(double timeout_seconds = 10);
    // The same, typing key on the sysop's keyboard every interval_ms, so
    // pauses that a local key ends do not hold the test up.
    int wait_exit_pressing_console_key(std::string_view key, int interval_ms = 100,
                                       double timeout_seconds = 20);

    // False once the door ended (its exit status kept).
    bool running() { return !reap(); }

    // The door's process, for signals a board or the system would send it.
    pid_t pid() const { return pid_; }
    // The sysop console's pseudo-terminal, to see how the door handed it
    // back; nullptr when the run has none.
    const PtyPair* console_terminal() const { return console_ ? &*console_ : nullptr; }
    // A tcp door's port: refused from now on (the board gone).
    void stop_listening();
    // A tcp door has connected (pumping takes its connection).
    bool connected() const { return connection_ >= 0; }
    // The caller's pseudo-terminal; nullptr for a socket caller or none.
    const PtyPair* caller_terminal() const { return caller_ ? &*caller_ : nullptr; }
    // The file status flags of the door's end of the caller's line, as the
    // door has them now (the test shares that open file with it).
    int caller_line_status_flags() const;
    // The same flags as they were before the door started, sampled before
    // the fork: the door may change them as soon as it runs.
    int initial_caller_line_status_flags() const { return initial_caller_line_flags_; }
    // The caller hangs up: the pseudo-terminal's master or the socket's end
    // is closed.
    void hang_up_caller();
    // The caller's socket end reads end of file: the door shut the call
    // down (the test holds a board's copy of an inherited socket).
    bool caller_at_end_of_file() const;
    // The sysop's terminal goes away: its master is closed.
    void hang_up_console();

    const std::string& caller_received() const { return caller_received_; }
    const std::string& console_received() const { return console_received_; }
    // Standard output and standard error together.
    const std::string& output() const { return output_; }
    std::filesystem::path snapshot_path() const;

private:
    // Collects output until received (one of the strings below) holds pattern.
    bool wait_for(const std::string& received, std::string_view pattern, double timeout_seconds);
    // Reads whatever the door wrote, waiting at most wait_ms for something.
    void pump(int wait_ms);
    // True once the door ended (its exit status kept).
    bool reap();
    bool ended_within(double seconds);
    int kill_door();
    // The test's end of the caller's line, -1 when there is none (any more).
    int caller_fd() const;

    DoorRunOptions options_;
    std::optional<PtyPair> caller_;
    std::optional<StreamSockets> caller_socket_;
    std::optional<LoopbackListener> listener_;
    int connection_ = -1; // the door's connection to listener_, once made
    std::optional<PtyPair> console_;
    int output_fd_ = -1;
    pid_t pid_ = -1;
    int exit_status_ = -1;
    int initial_caller_line_flags_ = -1;
    std::string caller_received_;
    std::string console_received_;
    std::string output_;
};

// The sysop snapshot, parsed.
struct Snapshot {
    int cursor_row = 0;
    int cursor_column = 0;
    bool cursor_shown = false;
    int window_top = 0;
    int window_bottom = 0;
    std::array<std::u32string, 25> rows; // 80 glyphs each
    std::array<std::array<std::uint8_t, 80>, 25> attributes{};

    // Row 1 to 25 as UTF-8.
    std::string row_text(int row) const;
    // count cells of a row from column on, as UTF-8.
    std::string text_at(int row, int column, int count) const;
    // All 25 rows as UTF-8, each followed by row_end.
    std::string screen_text(std::string_view row_end = "") const;
};

// Throws std::runtime_error when the text is not a well-formed snapshot.
Snapshot parse_snapshot(const std::string& text);
Snapshot read_snapshot(const std::filesystem::path& path);

// An example door to run: the build outside the tree that variable names
// (make check's installed-library check sets it), else the tree's own.
std::filesystem::path example_door_binary(const char* variable, const std::filesystem::path& built);

// Seconds since a moment of the test's own.
double seconds_since(std::chrono::steady_clock::time_point since);
// The seconds a door took to end since since: recorded as the test's
// "seconds_to_end", printed as "ended N s after <after>", returned to assert on.
double record_seconds_to_end(std::chrono::steady_clock::time_point since, std::string_view after);

} // namespace kestrel
