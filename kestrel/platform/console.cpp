#include "kestrel/platform/internal/console.h"

#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/glyphs.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/screen.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace kestrel {

namespace {

constexpr double FLUSH_INTERVAL_SECONDS = 0.05;
constexpr int UNKNOWN = -1;
// At the end a terminal that reads gets the last screen; one that takes
// nothing for STALLED_MS is stalled, and no ending waits longer than
// LAST_PAINT_LIMIT in all.
constexpr int STALLED_MS = 100;
constexpr auto LAST_PAINT_LIMIT = std::chrono::seconds(1);
constexpr std::string_view DEFAULT_PEN = "\x1b[0m";
constexpr std::string_view CURSOR_SHOWN = "\x1b[?25h";

ConsoleState console;

bool is_stdio(std::string_view value)
{
    return value == "stdio";
}

// The terminal device behind fd, /dev/tty resolved to the terminal it stands
// for; nullopt when fd is no terminal.
std::optional<dev_t> terminal_device(int fd)
{
    if (fd < 0 || !isatty(fd))
        return std::nullopt;
    unsigned int device = 0;
    if (ioctl(fd, TIOCGDEV, &device) == 0)
        return static_cast<dev_t>(device);
    struct stat found {};
    if (fstat(fd, &found) != 0)
        return std::nullopt;
    return found.st_rdev;
}

// The terminal device a path names, looked up without opening it (opening a
// modem's port raises its lines); only the aliases of another terminal
// (/dev/tty, /dev/console) are opened to resolve them.
std::optional<dev_t> device_at(const std::string& path)
{
    constexpr unsigned int TERMINAL_ALIASES_MAJOR = 5;
    struct stat found {};
    if (stat(path.c_str(), &found) != 0 || !S_ISCHR(found.st_mode))
        return std::nullopt;
    if (major(found.st_rdev) != TERMINAL_ALIASES_MAJOR)
        return found.st_rdev;
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const std::optional<dev_t> device = terminal_device(fd);
    close(fd);
    return device;
}

void add_device(std::vector<dev_t>& devices, std::optional<dev_t> device)
{
    if (device)
        devices.push_back(*device);
}

std::vector<dev_t> devices_of_descriptors(std::initializer_list<int> fds)
{
    std::vector<dev_t> devices;
    for (int fd : fds)
        add_device(devices, terminal_device(fd));
    return devices;
}

// The terminal devices lines may be: standard input/output for stdio, the
// device a path names; a socket is none.
std::vector<dev_t> devices_of_lines(const std::vector<std::string>& lines)
{
    std::vector<dev_t> devices;
    for (const std::string& line : lines) {
        if (is_stdio(line)) {
            add_device(devices, terminal_device(STDIN_FILENO));
            add_device(devices, terminal_device(STDOUT_FILENO));
        } else if (!line_is_socket(line))
            add_device(devices, device_at(line));
    }
    return devices;
}

bool among(std::optional<dev_t> device, const std::vector<dev_t>& devices)
{
    return device && std::find(devices.begin(), devices.end(), *device) != devices.end();
}

// The devices of the terminal the console chose, before it is opened.
std::vector<dev_t> chosen_devices()
{
    if (!console.chose_stdio)
        return devices_of_lines({console.named});
    return devices_of_lines({"stdio"});
}

bool shares_a_device(const std::vector<dev_t>& some, const std::vector<dev_t>& others)
{
    return std::any_of(some.begin(), some.end(),
                       [&others](dev_t device) { return among(device, others); });
}

// Standard output is shared with the board, so it is opened again for the
// console's own non-blocking writes; only where that fails is O_NONBLOCK set
// on it, and taken off again when the console closes.
void give_nonblocking_output(ConsoleTerminal& terminal)
{
    const std::string again = "/proc/self/fd/" + std::to_string(STDOUT_FILENO);
    const int fd = open(again.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && isatty(fd)) {
        terminal.output_fd = fd;
        terminal.owns_output_fd = true;
        return;
    }
    if (fd >= 0)
        close(fd);
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) != 0)
        return;
    process_note_as_found(STDOUT_FILENO, nullptr, flags);
    if (fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == 0)
        terminal.output_flags_to_restore = flags;
}

std::optional<ConsoleTerminal> terminal_on_stdio()
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return std::nullopt;
    ConsoleTerminal terminal;
    terminal.input_fd = STDIN_FILENO;
    terminal.output_fd = STDOUT_FILENO;
    give_nonblocking_output(terminal);
    return terminal;
}

std::optional<ConsoleTerminal> terminal_named(const std::string& path)
{
    if (path.empty() || path == "none")
        return std::nullopt;
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    if (!isatty(fd)) {
        close(fd);
        return std::nullopt;
    }
    ConsoleTerminal terminal;
    terminal.input_fd = fd;
    terminal.output_fd = fd;
    terminal.owns_input_fd = true;
    return terminal;
}

std::optional<ConsoleTerminal> chosen_terminal()
{
    return console.chose_stdio ? terminal_on_stdio() : terminal_named(console.named);
}

// Keys come as typed, one at a time, with no echo and no signals; output
// processing stays as it was, so other writers to the terminal still work.
bool make_raw(ConsoleTerminal& terminal)
{
    if (tcgetattr(terminal.input_fd, &terminal.saved_mode) != 0)
        return false;
    process_note_as_found(terminal.input_fd, &terminal.saved_mode, -1);
    termios raw = terminal.saved_mode;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(terminal.input_fd, TCSANOW, &raw) == 0;
}

// Hands back the descriptors; the terminal itself is not touched.
void release_terminal(ConsoleTerminal& terminal)
{
    process_forget_as_found(terminal.input_fd);
    if (terminal.output_flags_to_restore != UNKNOWN) {
        fcntl(terminal.output_fd, F_SETFL, terminal.output_flags_to_restore);
        process_forget_as_found(terminal.output_fd);
    }
    if (terminal.owns_output_fd)
        close(terminal.output_fd);
    if (terminal.owns_input_fd)
        close(terminal.input_fd);
}

void note_damage(const ScreenRect& cells)
{
    console.mirror.damage = console.mirror.damage.joined(cells);
}

// The console paints what the screen changed as it goes.
const ScreenListener SCREEN_WATCH = {note_damage, console_flush_if_due};

void forget_terminal()
{
    screen_listen(nullptr);
    release_terminal(console.mirror.terminal);
    console.mirror = ConsoleMirror{};
}

// Gives the terminal what it takes now, without waiting; the rest stays for
// a later flush. A terminal that fails (hung up, gone) is dropped.
void write_unwritten()
{
    std::string& unwritten = console.mirror.unwritten;
    while (console.mirror.open && !unwritten.empty()) {
        const ssize_t written =
            write(console.mirror.terminal.output_fd, unwritten.data(), unwritten.size());
        if (written > 0) {
            unwritten.erase(0, static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        console_drop();
    }
}

// The last screen, as far as the terminal takes it within the limits.
void paint_last_screen()
{
    const auto give_up = std::chrono::steady_clock::now() + LAST_PAINT_LIMIT;
    console_flush();
    while (console.mirror.open && !console.mirror.unwritten.empty() &&
           std::chrono::steady_clock::now() < give_up) {
        pollfd ready{console.mirror.terminal.output_fd, POLLOUT, 0};
        if (poll(&ready, 1, STALLED_MS) == 0)
            return;
        console_flush();
    }
}

void append_number(std::string& out, int number)
{
    out += std::to_string(number);
}

void append_cursor_position(std::string& out, int row, int column)
{
    out += "\x1b[";
    append_number(out, row);
    out.push_back(';');
    append_number(out, column);
    out.push_back('H');
}

// The attribute byte as 16-colour ANSI: bright foregrounds as 90-97, so
// they show bright whatever the terminal makes of bold.
void append_pen(std::string& out, std::uint8_t attribute)
{
    const int foreground = attribute & 15;
    const int background = (attribute >> 4) & 7;
    out += "\x1b[0;";
    append_number(out, (foreground >= 8 ? 90 : 30) + ANSI_PC_COLOUR_SWAP[foreground & 7]);
    out.push_back(';');
    append_number(out, 40 + ANSI_PC_COLOUR_SWAP[background]);
    if ((attribute & 0x80) != 0)
        out += ";5";
    out.push_back('m');
}

// A terminal smaller than the model shows its top left part; one that will
// not tell its size is taken as large enough.
void fit_to_terminal_size(std::string& out)
{
    int rows = SCREEN_ROWS;
    int columns = SCREEN_COLUMNS;
    winsize size{};
    if (ioctl(console.mirror.terminal.output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
        size.ws_col > 0) {
        rows = std::min<int>(rows, size.ws_row);
        columns = std::min<int>(columns, size.ws_col);
    }
    if (console.mirror.painted.valid && rows == console.mirror.painted.rows &&
        columns == console.mirror.painted.columns)
        return;
    out += "\x1b[0m\x1b[2J";
    console.mirror.painted.valid = false;
    console.mirror.painted.rows = rows;
    console.mirror.painted.columns = columns;
    console.mirror.painted.pen = UNKNOWN;
    console.mirror.painted.cursor_row = UNKNOWN;
}

void paint_cell(std::string& out, int row, int column, const ScreenCell& cell)
{
    ConsolePainted& painted = console.mirror.painted;
    if (painted.cursor_row != row || painted.cursor_column != column)
        append_cursor_position(out, row, column);
    if (painted.pen != cell.attribute) {
        append_pen(out, cell.attribute);
        painted.pen = cell.attribute;
    }
    append_utf8(out, cp437_code_point(cell.glyph));
    // Past the last column no cell lies, so whatever the terminal does at
    // its edge, the next cell there is placed explicitly.
    painted.cursor_row = row;
    painted.cursor_column = column + 1;
}

// Every wait pass flushes, so a row that did not change costs one compare of
// its bytes, not a look at each cell.
bool row_unchanged(const ScreenCell* model_row, const ScreenCell* painted_row, int columns)
{
    static_assert(std::has_unique_object_representations_v<ScreenCell>);
    return std::memcmp(model_row, painted_row,
                       static_cast<std::size_t>(columns) * sizeof(ScreenCell)) == 0;
}

// Only the rows the screen reported changed are looked at, unless the
// terminal is to be painted whole.
void paint_changed_cells(std::string& out)
{
    ConsolePainted& painted = console.mirror.painted;
    const ScreenRect damage = std::exchange(console.mirror.damage, ScreenRect{});
    if (painted.valid && damage.empty())
        return;
    const int first_row = painted.valid ? damage.top : 1;
    const int last_row = painted.valid ? std::min(damage.bottom, painted.rows) : painted.rows;
    for (int row = first_row; row <= last_row; ++row) {
        const std::size_t row_start = static_cast<std::size_t>(row - 1) * SCREEN_COLUMNS;
        const ScreenCell* model_row = &local_screen().cells[row_start];
        ScreenCell* painted_row = &painted.cells[row_start];
        if (painted.valid && row_unchanged(model_row, painted_row, painted.columns))
            continue;
        for (int column = 1; column <= painted.columns; ++column) {
            const ScreenCell& cell = model_row[column - 1];
            ScreenCell& shown = painted_row[column - 1];
            if (painted.valid && shown == cell)
                continue;
            paint_cell(out, row, column, cell);
            shown = cell;
        }
    }
    painted.valid = true;
}

void place_cursor(std::string& out)
{
    ConsolePainted& painted = console.mirror.painted;
    const int row = std::min(screen_cursor_row(), painted.rows);
    const int column = std::min(screen_cursor_column(), painted.columns);
    if (painted.cursor_row != row || painted.cursor_column != column) {
        append_cursor_position(out, row, column);
        painted.cursor_row = row;
        painted.cursor_column = column;
    }
    const int shown = local_screen().cursor_shown ? 1 : 0;
    if (painted.cursor_shown != shown) {
        out += shown != 0 ? "\x1b[?25h" : "\x1b[?25l";
        painted.cursor_shown = shown;
    }
}

void sound_new_bells(std::string& out)
{
    const unsigned rung = local_screen().bells;
    if (rung > console.mirror.painted.bells)
        out.append(rung - console.mirror.painted.bells, '\a');
    console.mirror.painted.bells = rung;
}

void open_chosen()
{
    std::optional<ConsoleTerminal> terminal = chosen_terminal();
    if (!terminal)
        return;
    if (!make_raw(*terminal)) {
        release_terminal(*terminal);
        return;
    }
    terminal->controls_door = tcgetsid(terminal->input_fd) >= 0;
    console.mirror.open = true;
    console.mirror.terminal = *terminal;
    console.mirror.painted.bells = local_screen().bells;
    screen_listen(&SCREEN_WATCH);
    process_on_finish(FinishStep::last_screen, console_flush);
    process_on_finish(FinishStep::hand_back, console_close);
    console_flush();
}

} // namespace

void console_open(ConsoleChoice choice, const std::vector<std::string>& possible_lines)
{
    console_close();
    console.refusal.clear();
    const std::optional<std::string> named = process_env("KESTREL_CONSOLE");
    console.chose_stdio = choice != ConsoleChoice::none && !named;
    console.named = choice == ConsoleChoice::none ? "none" : named.value_or("");
    const bool stdio_line = std::any_of(possible_lines.begin(), possible_lines.end(), is_stdio);
    const bool socket_line =
        std::any_of(possible_lines.begin(), possible_lines.end(), line_is_socket);
    // Standard input/output are the caller's on a stdio line and the board
    // daemon's on a socket; any terminal may be the device a line names.
    console.held = (console.chose_stdio && (stdio_line || socket_line)) ||
                   shares_a_device(chosen_devices(), devices_of_lines(possible_lines));
    if (stdio_line || among(terminal_device(STDERR_FILENO), devices_of_lines(possible_lines)))
        process_set_stderr_is_line(true);
    if (!console.held)
        open_chosen();
}

void console_close()
{
    console.hangup_sends_signal = false;
    console.lost = false;
    if (!console.mirror.open)
        return;
    paint_last_screen();
    // The sysop's terminal goes back with its own colours and its cursor, on
    // a fresh line below the page: what the shell prints next never shares
    // a row with the door's screen.
    if (console.mirror.open) {
        std::string& out = console.mirror.unwritten;
        out.append(DEFAULT_PEN);
        if (console.mirror.painted.rows > 0)
            append_cursor_position(out, console.mirror.painted.rows, 1);
        // Column 1 already: LF alone, which the terminal's own output
        // processing may make CR LF.
        out.push_back('\n');
        out.append(CURSOR_SHOWN);
        write_unwritten();
    }
    if (console.mirror.open)
        tcsetattr(console.mirror.terminal.input_fd, TCSANOW, &console.mirror.terminal.saved_mode);
    forget_terminal();
}

void console_reset()
{
    console_close();
    console = ConsoleState{};
}

const ConsoleState& console_state()
{
    return console;
}

void console_run_is_local()
{
    process_set_stderr_is_line(false);
    if (std::exchange(console.held, false))
        open_chosen();
}

void console_meet_caller_line(int in_fd, int out_fd)
{
    const bool held = std::exchange(console.held, false);
    const std::vector<dev_t> line = devices_of_descriptors({in_fd, out_fd});
    process_set_stderr_is_line(in_fd == STDIN_FILENO || out_fd == STDOUT_FILENO ||
                               among(terminal_device(STDERR_FILENO), line));
    const std::vector<dev_t> candidate =
        console.mirror.open ? devices_of_descriptors({console.mirror.terminal.input_fd})
                            : chosen_devices();
    if (shares_a_device(candidate, line)) {
        if (!console.chose_stdio)
            console.refusal = "KESTREL_CONSOLE=" + console.named +
                              " is the caller's line, so the run has no console";
        console.chose_stdio = false;
        // The terminal is the line's now: it is left as the line set it.
        if (console.mirror.open)
            forget_terminal();
        return;
    }
    struct stat line_file {};
    const bool on_socket = fstat(in_fd, &line_file) == 0 && S_ISSOCK(line_file.st_mode);
    if (console.chose_stdio && on_socket) {
        // Standard input/output are the board daemon's, not a sysop's.
        console.chose_stdio = false;
        return;
    }
    if (held)
        open_chosen();
}

const std::string& console_refusal()
{
    return console.refusal;
}

bool console_is_open()
{
    return console.mirror.open;
}

bool console_unseen()
{
    return console.chose_stdio && !console.held && !console.mirror.open;
}

int console_input_fd()
{
    return console.mirror.open ? console.mirror.terminal.input_fd : -1;
}

void console_drop()
{
    if (!console.mirror.open)
        return;
    console.hangup_sends_signal = console.mirror.terminal.controls_door;
    console.lost = true;
    forget_terminal();
}

bool console_was_dropped()
{
    return console.lost;
}

bool console_take_hangup()
{
    const bool taken = console.hangup_sends_signal;
    console.hangup_sends_signal = false;
    return taken;
}

int console_pending_output_fd()
{
    return console.mirror.open && !console.mirror.unwritten.empty()
               ? console.mirror.terminal.output_fd
               : -1;
}

void console_flush()
{
    if (!console.mirror.open)
        return;
    console.mirror.last_flush = clock_monotonic();
    write_unwritten();
    if (!console.mirror.open || !console.mirror.unwritten.empty())
        return;
    std::string& out = console.mirror.unwritten;
    fit_to_terminal_size(out);
    paint_changed_cells(out);
    place_cursor(out);
    sound_new_bells(out);
    write_unwritten();
}

void console_flush_if_due()
{
    if (console.mirror.open &&
        clock_monotonic() - console.mirror.last_flush >= FLUSH_INTERVAL_SECONDS)
        console_flush();
}

} // namespace kestrel
