/*
 * Starts a door program for one caller and clears up after it. start_call_door prepares the node
 * folder, writes the board files there and starts the program on the caller's socket or on a new
 * pseudo-terminal; finish_call_door reaps the program, closes the descriptors held in RunningDoor
 * and clears or deletes the folder. What start_call_door returns has to go to finish_call_door in
 * the end; when the program fails to start, it makes that call itself before it throws.
 */
#include "serve/door_call.h"

#include "serve/sockets.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrel {

namespace fs = std::filesystem;

namespace {

constexpr int DOOR_COLUMNS = 80;
const char* const DOOR_PATH = "/usr/local/bin:/usr/bin:/bin";

Board board_for(DropFileKind kind)
{
    switch (kind) {
    case DropFileKind::chain_txt:
        return Board::wwiv;
    case DropFileKind::door_sys:
        return Board::door_sys;
    case DropFileKind::dorinfo1_def:
        return Board::dorinfo;
    case DropFileKind::door32_sys:
        break;
    }
    return Board::door32;
}

// A pty for a stdio door: the server keeps the master, the door gets the
// slave as its terminal, sized as the caller's screen.
int open_door_terminal(int rows, int& slave)
{
    // O_NOCTTY keeps the terminal from becoming the server's own controlling terminal, and
    // O_CLOEXEC keeps the master out of the programs the server executes.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (master >= 0)
            close(master);
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    }
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        close(master);
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = DOOR_COLUMNS;
    ioctl(slave, TIOCSWINSZ, &size);
    // Without this, a read or write on the master could hold up the server while the door is
    // silent or slow.
    set_blocking(master, false);
    return master;
}

std::vector<std::string> command_line(const DoorSettings& door, const fs::path& drop_file, int node)
{
    std::vector<std::string> command = {door.command};
    for (std::string argument : door.arguments) {
        for (const auto& [placeholder, value] :
             {std::pair<std::string, std::string>{"{drop}", drop_file.string()},
              {"{node}", std::to_string(node)}}) {
            // The search goes on behind the inserted value, so a value that contained its own
            // placeholder would not be expanded without end. For node 3, -n{node}x{node} becomes
            // -n3x3, still one argument.
            for (std::size_t at = argument.find(placeholder); at != std::string::npos;
                 at = argument.find(placeholder, at + value.size()))
                argument.replace(at, placeholder.size(), value);
        }
        command.push_back(argument);
    }
    return command;
}

// The door's whole environment: nothing of the server's (its LISTEN_FDS
// least of all), what a board sets, and the door's own settings.
std::vector<std::string> environment_for(const DoorSettings& door, const CallerIdentity& caller,
                                         const std::string& line, const fs::path& home, int node)
{
    std::map<std::string, std::string> variables = {
        {"PATH", DOOR_PATH},
        {"HOME", home.string()},
        {"TERM", caller.ansi ? "ansi" : "dumb"},
        {"WWIV_INSTANCE", std::to_string(node)},
        {"KESTREL_LINE", line},
    };
    // Comes after the defaults, so a door's own TERM or PATH replaces the one set above; the map
    // keeps each name once.
    for (const auto& [name, value] : door.environment)
        variables[name] = value;
    std::vector<std::string> environment;
    environment.reserve(variables.size());
    for (const auto& [name, value] : variables)
        environment.push_back(std::string(name).append("=").append(value));
    return environment;
}

BoardCaller board_caller(const BoardSettings& board, const DoorSettings& door,
                         const CallerIdentity& caller, int node)
{
    BoardCaller record;
    record.user_name = caller.name;
    record.alias = caller.name;
    record.minutes = door.minutes;
    record.ansi = caller.ansi;
    record.node_number = node;
    record.user_number = caller.user_number;
    record.security = door.security;
    // The caller's rows, not door.rows, so that the record agrees with the terminal size
    // start_call_door sets from the same value.
    record.rows = caller.rows;
    record.rate = caller.speed;
    record.board_name = board.title;
    record.sysop_name = board.sysop;
    return record;
}

} // namespace

// Code chess and node 3 give /var/lib/kestrel-serve/chess/node3 with the default state folder. The
// code stays one path component because read_door admits only letters, digits, - and _ in it.
std::string node_folder_path(const ServerConfig& config, const DoorSettings& door, int node)
{
    return config.state_folder + "/" + door.code + "/node" + std::to_string(node);
}

RunningDoor start_call_door(const ServerConfig& config, const BoardSettings& board,
                            const DoorSettings& door, const CallerIdentity& caller, int node,
                            int socket)
{
    const fs::path folder = node_folder_path(config, door, node);
    std::error_code ignored;
    // A folder left by an earlier call could hand its files to this caller, so it goes before
    // open_node_folder uses the path.
    if (!door.keep_node_folder)
        fs::remove_all(folder, ignored); // never follows a link in it
    RunningDoor running;
    running.folder = open_node_folder(folder);
    const bool relayed = door.line == DoorLineKind::stdio;
    const bool telnet = door.line == DoorLineKind::telnet;
    const std::string handle = std::to_string(LINE_HANDLE);
    // A socket with telnet on it is DOOR32.SYS comm type 2, a plain one 1;
    // handle -1 is standard input/output.
    const Door32Line line32 =
        relayed ? Door32Line{"2", "-1"} : Door32Line{telnet ? "2" : "1", handle};
    // Reaches the door as KESTREL_LINE and must name the same line as line32, which goes to
    // write_board_files.
    const std::string line = relayed ? "stdio" : (telnet ? "telnet:" : "fd:") + handle;
    write_board_files(running.folder, board_for(door.drop_file),
                      board_caller(board, door, caller, node), line32, {});
    int slave = -1;
    DoorStart start;
    if (relayed) {
        running.pty = open_door_terminal(caller.rows, slave);
        start.line = {HandOver::terminal, slave};
    } else {
        // The door gets the socket as a board hands it over: blocking. The
        // server only watches it for the caller's hang-up from now on.
        set_blocking(socket, true);
        start.line = {HandOver::handle, socket};
    }
    start.command = command_line(door, running.folder.drop_file, node);
    start.environment = environment_for(door, caller, line, running.folder.directory, node);
    start.directory = door.folder.empty() ? running.folder.directory : fs::path(door.folder);
    running.child = kestrel::start_door(start);
    // The server's copy of the slave has to go, or the master would not report the hang-up when
    // the door closes its own.
    if (slave >= 0)
        close(slave);
    if (!running.child.failure.empty()) {
        // Copied first, because finish_call_door works on running and its child.
        const std::string failure = running.child.failure;
        finish_call_door(running, door);
        throw std::runtime_error(failure);
    }
    return running;
}

void finish_call_door(RunningDoor& running, const DoorSettings& door)
{
    if (running.child.pid > 0)
        reap_door(running.child);
    if (running.child.output >= 0) {
        close(running.child.output);
        // Set to -1 so that a repeated call does not close a number the system has since given to
        // another file.
        running.child.output = -1;
    }
    if (running.pty >= 0) {
        close(running.pty);
        running.pty = -1;
    }
    std::error_code ignored;
    if (door.keep_node_folder)
        clear_node_folder(running.folder);
    else
        fs::remove_all(running.folder.directory, ignored);
}

} // namespace kestrel
