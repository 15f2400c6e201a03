/*
 * Runs the door service around a single poll loop. run_server loads the configuration, binds the
 * listeners, gives up root and then repeats serve_once, which watches signals, listeners, callers'
 * sockets and doors' descriptors and hands each event to its handler. A Call goes from its login
 * stages to in_door and then closing, or straight to closing when it is refused. Handlers never
 * remove a call: that is left to close_finished_calls at the end of a pass, so pointers to calls
 * hold throughout it.
 */
#include "serve/server.h"

#include "serve/callers.h"
#include "serve/config.h"
#include "serve/door_call.h"
#include "serve/privileges.h"
#include "serve/rlogin.h"
#include "serve/signals.h"
#include "serve/sockets.h"
#include "serve/telnet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// RFC 1282 gives a client no time limit; a board's gateway sends its
// handshake at once.
constexpr auto RLOGIN_HANDSHAKE_TIME = 10s;
// What is still owed to a caller gets this long once the call is over.
constexpr auto LAST_OUTPUT_TIME = 3s;
// Past the caller's time, a door that has not ended itself is hung up.
constexpr auto TIME_GRACE = 60s;
// Characters beyond this in a typed login line are neither stored nor echoed.
constexpr std::size_t LOGIN_LINE_LENGTH = 64;
// Reading from one side pauses once this much waits for the other, so a slow caller or door does
// not make the buffers grow without end. The last read before the pause may overshoot it.
constexpr std::size_t RELAY_BUFFER_LIMIT = 64 * 1024;
constexpr int NAME_TRIES = 3;
const std::string USER_FILE = "users";

enum class Stage { rlogin_handshake, telnet_password, telnet_door, telnet_name, in_door, closing };

struct Call {
    int socket = -1;
    Protocol protocol = Protocol::rlogin;
    Peer peer;
    Stage stage = Stage::rlogin_handshake;
    // What it limits depends on the stage: the login, the time in the door, or the sending of the
    // last output.
    Clock::time_point deadline;
    std::time_t started = 0;
    std::string input;  // the caller's bytes the server has not used yet
    std::string output; // owed to the caller
    TelnetSession telnet;
    WindowSizeFilter window_sizes;
    // The line a telnet caller is typing, echoed (masked for a password).
    std::string typed;
    bool after_cr = false;
    int name_tries = 0;
    // The board and the door are copies, so a reload that changes or drops them leaves a call
    // under way as it began.
    std::optional<BoardSettings> board;
    std::optional<DoorSettings> door;
    CallerIdentity caller;
    // 0 until a node is taken. It stays set after the door has ended, so that the log line can
    // name it.
    int node = 0;
    std::optional<RunningDoor> running;
    std::string to_door; // a stdio door's input from the caller
    bool caller_gone = false;
    bool hung_up = false; // the server has hung up on the door
    std::optional<Clock::time_point> kill_at;
    std::string ending; // how the call ended, for the log
};

struct Server {
    std::string config_path;
    ServerConfig config;
    std::vector<ListeningSocket> listeners;
    std::list<Call> calls;
    // Kept apart from the configuration, so nodes taken before a reload still count after it.
    std::map<std::string, std::set<int>> nodes_in_use; // by door code, upper case
    int signals = -1;
    bool stopping = false;
};

// ---- The log: one line per call on standard error ----

std::string log_time(std::time_t when)
{
    // Room enough for the 20 characters and their NUL: a time of 0 gives 1970-01-01T00:00:00Z.
    char text[32];
    std::tm parts{};
    gmtime_r(&when, &parts);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

void log_line(const std::string& text)
{
    // Put together first, so that one write carries the text and its newline.
    const std::string line = "kestrel-serve: " + text + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
}

void log_call(const Call& call)
{
    const auto or_dash = [](const std::string& text) { return text.empty() ? "-" : text; };
    std::string line = "call from=" + call.peer.text;
    line += " board=" + (call.board ? call.board->name : "-");
    line += " caller=\"" + or_dash(call.caller.name) + "\"";
    line +=
        " user=" + (call.caller.user_number > 0 ? std::to_string(call.caller.user_number) : "-");
    line += " door=" + (call.door ? call.door->code : "-");
    line += " node=" + (call.node > 0 ? std::to_string(call.node) : "-");
    line += " start=" + log_time(call.started) + " end=" + log_time(std::time(nullptr));
    line += " ended=\"" + call.ending + "\"";
    log_line(line);
}

// ---- Talking to a caller before the door ----

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Only adds to the output buffer, encoded for a telnet caller. Sending is left to the poll loop,
// or to start_door when it hands the socket down.
void say(Call& call, const std::string& text)
{
    call.output += call.protocol == Protocol::telnet ? telnet_encode(text) : text;
}

// Ends the call once what is owed to the caller has gone (or its time).
void close_after_output(Call& call, const std::string& ending)
{
    // The first reason given is kept: a door hung up because the time ran out is still logged so
    // when it exits later.
    if (call.ending.empty())
        call.ending = ending;
    call.stage = Stage::closing;
    call.deadline = Clock::now() + LAST_OUTPUT_TIME;
}

void refuse_call(Call& call, const std::string& text, const std::string& ending)
{
    say(call, text);
    close_after_output(call, ending);
}

bool same_secret(const std::string& given, const std::string& secret)
{
    // Every byte of the longer one is looked at, whatever matches.
    const std::size_t length = std::max(given.size(), secret.size());
    // Unequal lengths count as a difference from the start, since the shorter text is read as if
    // filled up with zero bytes: "ab" and "ab" plus a NUL would otherwise compare equal.
    unsigned difference = given.size() == secret.size() ? 0U : 1U;
    for (std::size_t i = 0; i < length; ++i) {
        const auto a = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
        const auto b = static_cast<unsigned char>(i < secret.size() ? secret[i] : 0);
        difference |= static_cast<unsigned>(a ^ b);
    }
    return difference == 0;
}

// A code that was asked for is looked up alone, without falling back to a default, so the result
// can be null. The pointer leads into the configuration, which a reload replaces; a call therefore
// keeps a copy of the door.
const DoorSettings* chosen_door(const ServerConfig& config, const BoardSettings& board,
                                const std::string& code)
{
    if (!code.empty())
        return find_door(config, code);
    if (!board.default_door.empty())
        return find_door(config, board.default_door);
    return &config.doors.front();
}

// Finds the lowest free node and marks it taken in one step, as insert tells whether the number
// was new. With nodes 1 and 3 busy it returns 2; 0 means that all are taken.
int take_node(Server& server, const DoorSettings& door)
{
    std::set<int>& busy = server.nodes_in_use[upper(door.code)];
    for (int node = 1; node <= door.nodes; ++node) {
        if (busy.insert(node).second)
            return node;
    }
    return 0;
}

void free_node(Server& server, const Call& call)
{
    if (call.door && call.node > 0)
        server.nodes_in_use[upper(call.door->code)].erase(call.node);
}

// Needs the call's board, door and caller name set. The node is claimed first and given back if
// the start throws. Either way the stage is settled on return, in_door or closing, so the login
// code has nothing to check afterwards.
void start_door(Server& server, Call& call)
{
    const DoorSettings& door = *call.door;
    call.node = take_node(server, door);
    if (call.node == 0) {
        refuse_call(call,
                    "All " + std::to_string(door.nodes) + " nodes of " + door.name +
                        " are busy. Please call again later.\r\n",
                    "all nodes busy");
        return;
    }
    if (door.line != DoorLineKind::stdio && !call.output.empty()) {
        // What is owed (rlogin's NUL, the last echo) goes before the socket
        // is the door's.
        set_blocking(call.socket, true);
        send_pending(call.socket, call.output);
        call.output.clear();
    }
    try {
        // Inside the try, so that a failure to get the user number refuses the call just as a
        // failed start does.
        call.caller.user_number = user_number(server.config.state_folder + "/" + USER_FILE,
                                              call.board->name, call.caller.name);
        call.running =
            start_call_door(server.config, *call.board, door, call.caller, call.node, call.socket);
    } catch (const std::exception& failure) {
        log_line("door " + door.code + " node " + std::to_string(call.node) +
                 " could not start: " + failure.what());
        free_node(server, call);
        // Back to 0, so the log shows no node for a door that never ran.
        call.node = 0;
        refuse_call(call, "The door could not be started. Please tell the sysop.\r\n",
                    "door not started");
        return;
    }
    call.stage = Stage::in_door;
    // Takes the place of the login deadline. A door with 30 minutes is hung up 31 minutes after
    // its start, if it has not ended by then.
    call.deadline = Clock::now() + std::chrono::minutes(door.minutes) + TIME_GRACE;
    if (call.running->pty >= 0) {
        // What the caller typed before the door is the door's first input.
        call.to_door = call.input;
    }
    call.input.clear();
}

void ask(Call& call, Stage stage, const std::string& prompt)
{
    call.stage = stage;
    call.typed.clear();
    say(call, prompt);
}

void show_door_menu(const Server& server, Call& call)
{
    std::string menu = "\r\nDoors on " + call.board->title + ":\r\n";
    for (std::size_t i = 0; i < server.config.doors.size(); ++i)
        menu += "  " + std::to_string(i + 1) + "  " + server.config.doors[i].name + "\r\n";
    // An empty code asks for the board's default, the same lookup telnet_answer makes for an empty
    // line, so the prompt names what Enter will choose.
    const DoorSettings* first = chosen_door(server.config, *call.board, "");
    ask(call, Stage::telnet_door, menu + "Door (Enter for " + first->name + "): ");
}

// ---- rlogin ----

void rlogin_handshake(Server& server, Call& call)
{
    RloginHandshake handshake;
    std::size_t consumed = 0;
    // An incomplete handshake leaves input untouched, so the next arrival is parsed again from the
    // first byte.
    switch (parse_rlogin_handshake(call.input, handshake, consumed)) {
    case HandshakeState::incomplete:
        return;
    case HandshakeState::malformed:
        call.output.clear();
        close_after_output(call, "malformed handshake");
        return;
    case HandshakeState::complete:
        break;
    }
    // What follows the handshake is already the caller's stream. The filter lives in the call, so
    // a message cut off here is finished by later reads.
    call.input = filter_window_size(call.window_sizes, call.input.substr(consumed));
    // The NUL is the server's answer to the handshake, and the client expects it before any other
    // text, refusals included.
    call.output += '\0';
    // The first board whose address and password both fit is taken, so boards may share an address
    // and differ in password. One user field carries the password and the other the caller's name;
    // password_field says which.
    for (const BoardSettings& board : server.config.boards) {
        const bool password_is_client = board.password_field == PasswordField::client;
        const std::string& given =
            password_is_client ? handshake.client_user : handshake.server_user;
        if (address_allowed(board, call.peer.address) && same_secret(given, board.password)) {
            call.board = board;
            call.caller.name = clean_caller_name(password_is_client ? handshake.server_user
                                                                    : handshake.client_user);
            break;
        }
    }
    if (!call.board) {
        refuse_call(call, "Wrong password.\r\n", "wrong password");
        return;
    }
    if (call.caller.name.empty()) {
        refuse_call(call, "No caller's name came with the call.\r\n", "no name");
        return;
    }
    const std::string code = door_code_in_terminal(handshake.terminal);
    const DoorSettings* door = chosen_door(server.config, *call.board, code);
    if (door == nullptr) {
        // The caller's bytes, shown and logged only as a name would be.
        const std::string shown = clean_caller_name(code);
        refuse_call(call, "There is no door " + shown + " here.\r\n", "no door " + shown);
        return;
    }
    call.door = *door;
    call.caller.ansi = strcasecmp(handshake.terminal.c_str(), "dumb") != 0;
    // A speed of 0 means that the client named none, and the default of 38400 stands.
    if (handshake.speed > 0)
        call.caller.speed = handshake.speed;
    call.caller.rows = door->rows;
    start_door(server, call);
}

// ---- telnet ----

void telnet_answer(Server& server, Call& call, const std::string& line)
{
    // Each answer leads to the next prompt, repeats its own, or ends the login by starting the
    // door or refusing the call.
    switch (call.stage) {
    case Stage::telnet_password:
        if (!same_secret(line, call.board->password)) {
            refuse_call(call, "\r\nWrong password.\r\n", "wrong password");
            return;
        }
        say(call, "\r\n");
        show_door_menu(server, call);
        return;
    case Stage::telnet_door: {
        const DoorSettings* door = chosen_door(server.config, *call.board, "");
        // Text without a leading number gives 0 and is looked up as a door code. With three doors
        // configured, "2" is the second in the menu, while "7" is out of range and tried as a
        // code.
        const std::size_t index = std::strtoul(line.c_str(), nullptr, 10);
        if (!line.empty())
            door = index >= 1 && index <= server.config.doors.size()
                       ? &server.config.doors[index - 1]
                       : find_door(server.config, line);
        if (door == nullptr) {
            ask(call, Stage::telnet_door, "\r\nNo such door. Door: ");
            return;
        }
        call.door = *door;
        ask(call, Stage::telnet_name, "\r\nYour name: ");
        return;
    }
    default: // the name
        call.caller.name = clean_caller_name(line);
        if (call.caller.name.empty()) {
            // Counted before the test, so the third empty name ends the call.
            if (++call.name_tries == NAME_TRIES) {
                refuse_call(call, "\r\n", "no name");
                return;
            }
            ask(call, Stage::telnet_name, "\r\nYour name: ");
            return;
        }
        say(call, "\r\n");
        // The height the client reported goes before the door's own setting; 0 means that none is
        // known.
        call.caller.rows = call.telnet.rows > 0 ? call.telnet.rows : call.door->rows;
        start_door(server, call);
        return;
    }
}

// A line typed at the login prompts, echoed as it is typed.
void telnet_typing(Server& server, Call& call)
{
    std::string replies;
    const std::string data = telnet_decode(call.telnet, call.input, replies);
    call.input.clear();
    // Added as they are and not through say, which would encode them as text.
    call.output += replies;
    const bool masked = call.stage == Stage::telnet_password;
    std::size_t i = 0;
    // A line may start the door or end the call, and the bytes after it are then no login input.
    // That is why the stage is tested before each byte.
    for (; i < data.size() && call.stage != Stage::closing && call.stage != Stage::in_door; ++i) {
        const char c = data[i];
        // CR, CR LF, CR NUL and a lone LF each end one line. after_cr drops the LF or NUL after a
        // CR, even when it comes with a later read: "ab" CR LF "c" LF gives the two lines "ab" and
        // "c".
        const bool line_end = c == '\r' || (c == '\n' && !call.after_cr);
        const bool ignored = (c == '\n' || c == '\0') && call.after_cr;
        call.after_cr = c == '\r';
        if (ignored)
            continue;
        if (line_end) {
            // Copied because typed is emptied before the answer is handled, and ask empties it
            // again for the next prompt.
            const std::string line = call.typed;
            call.typed.clear();
            telnet_answer(server, call, line);
            continue;
        }
        // The echo steps back, blanks the character and steps back again. With nothing typed the
        // key falls through both branches and is dropped, so the prompt cannot be erased.
        if ((c == '\b' || c == '\x7f') && !call.typed.empty()) {
            call.typed.pop_back();
            say(call, "\b \b");
        } else if (c >= ' ' && c <= '~' && call.typed.size() < LOGIN_LINE_LENGTH) {
            call.typed += c;
            say(call, std::string(1, masked ? '*' : c));
        }
    }
    // What came after the line that started the door is a stdio door's.
    if (call.stage == Stage::in_door && call.running->pty >= 0)
        call.to_door += data.substr(i);
}

void greet_telnet_caller(Server& server, Call& call)
{
    call.output += telnet_offer(call.telnet);
    // The address alone picks the board here, so where several allow it the first one configured
    // is taken; the password is asked for afterwards.
    for (const BoardSettings& board : server.config.boards) {
        if (address_allowed(board, call.peer.address)) {
            call.board = board;
            break;
        }
    }
    if (!call.board) {
        refuse_call(call, "This address may not call here.\r\n", "address not allowed");
        return;
    }
    if (call.board->password.empty())
        show_door_menu(server, call);
    else
        ask(call, Stage::telnet_password, call.board->title + "\r\nPassword: ");
}

// ---- Calls in the door ----

// As a dropped carrier: the caller's socket shut down, a stdio door's
// terminal closed, SIGHUP to the door's process group.
void hang_up_door(Server& server, Call& call, const std::string& ending)
{
    if (call.ending.empty())
        call.ending = ending;
    // A hang-up can be reported by several events. Stopping here means one SIGHUP for the door and
    // a kill_at that is not pushed back.
    if (call.hung_up)
        return;
    call.hung_up = true;
    // Shutdown ends the connection itself, and so reaches the copy of the socket a door was
    // handed. The descriptor stays open until the call leaves the list, so its number is not
    // reused while the poll still refers to it.
    shutdown(call.socket, SHUT_RDWR);
    RunningDoor& running = *call.running;
    if (running.pty >= 0) {
        close(running.pty);
        running.pty = -1;
    }
    signal_door(running.child, SIGHUP);
    call.kill_at = Clock::now() + std::chrono::seconds(server.config.stop_seconds);
}

// Needs call.running set. The pty is read out before finish_call_door closes it, and the node is
// freed only once its folder has been cleared, so the next caller is not given a folder that is
// still being taken down.
void door_ended(Server& server, Call& call)
{
    RunningDoor& running = *call.running;
    if (running.pty >= 0) {
        // The door's last words, before its terminal goes.
        char buffer[4096];
        ssize_t count = 0;
        // The size is tested before the read, so bytes are not taken from the terminal once the
        // buffer is full. End of file or an error ends the loop as well.
        while (call.output.size() < RELAY_BUFFER_LIMIT &&
               (count = read(running.pty, buffer, sizeof buffer)) > 0)
            say(call, std::string(buffer, static_cast<std::size_t>(count)));
    }
    finish_call_door(running, *call.door);
    if (call.ending.empty())
        call.ending = "door ended, status " + std::to_string(running.child.status);
    free_node(server, call);
    call.running.reset();
    // Nobody is left to read it, and with the output empty close_finished_calls can take the call.
    if (call.caller_gone || call.hung_up)
        call.output.clear();
    close_after_output(call, call.ending);
}

void relay_from_door(Call& call)
{
    RunningDoor& running = *call.running;
    char buffer[4096];
    const ssize_t count = read(running.pty, buffer, sizeof buffer);
    if (count > 0) {
        // EAGAIN and EINTR leave the terminal open for the next poll; end of file or another error
        // closes it, after which the server waits for the door itself to exit.
        say(call, std::string(buffer, static_cast<std::size_t>(count)));
    } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The door let go of its terminal; it ends on its own.
        close(running.pty);
        running.pty = -1;
    }
}

void relay_to_door(Call& call)
{
    RunningDoor& running = *call.running;
    // After a short write the rest waits in to_door for the next POLLOUT. A failed write keeps it
    // all, as a closed terminal is noticed on the reading side.
    const ssize_t count = write(running.pty, call.to_door.data(), call.to_door.size());
    if (count > 0)
        call.to_door.erase(0, static_cast<std::size_t>(count));
}

// ---- Reading from a caller ----

// False once the caller has gone.
bool read_caller(Call& call)
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = recv(call.socket, buffer, sizeof buffer, 0);
        if (count > 0) {
            call.input.append(buffer, static_cast<std::size_t>(count));
            // Stopping early loses nothing: unread bytes make the next poll report the socket
            // again.
            if (call.input.size() > RELAY_BUFFER_LIMIT)
                return true;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // At the end of the stream recv returns 0, while EAGAIN says only that nothing more is
        // there for now. Other errors count as the caller having gone.
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void caller_input(Server& server, Call& call)
{
    if (!read_caller(call)) {
        call.caller_gone = true;
        if (call.stage == Stage::in_door) {
            hang_up_door(server, call, "caller hung up");
            return;
        }
        call.output.clear();
        // The stage is now closing, so the switch below just empties the input.
        close_after_output(call, "caller hung up before the door");
    }
    switch (call.stage) {
    case Stage::rlogin_handshake:
        rlogin_handshake(server, call);
        break;
    case Stage::telnet_password:
    case Stage::telnet_door:
    case Stage::telnet_name:
        telnet_typing(server, call);
        break;
    case Stage::in_door: {
        // Reached for stdio doors only, since handle_socket returns earlier for a door that has
        // the socket itself.
        std::string data = call.input;
        call.input.clear();
        if (call.protocol == Protocol::telnet) {
            std::string replies;
            data = telnet_decode(call.telnet, data, replies);
            call.output += replies;
        } else {
            data = filter_window_size(call.window_sizes, data);
        }
        call.to_door += data;
        break;
    }
    case Stage::closing:
        call.input.clear();
        break;
    }
}

// ---- The poll ----

struct Watch {
    // Tells what the pollfd at the same position belongs to, and so which handler gets its event.
    enum Kind { signals, listener, socket, pty, door_output } kind;
    std::size_t index = 0; // the listener
    Call* call = nullptr;
};

short socket_events(const Call& call)
{
    short events = call.output.empty() ? 0 : POLLOUT;
    const bool relayed = call.running && call.running->pty >= 0;
    if (call.caller_gone)
        return events;
    // A door that was handed the socket reads it itself. POLLIN would report bytes the server must
    // not take, so only the caller's hang-up is asked for.
    if (call.stage == Stage::in_door && !relayed)
        return call.hung_up ? events : static_cast<short>(events | POLLRDHUP);
    // With to_door full the caller is not read, and further input waits in the socket until the
    // door has caught up.
    if (call.stage != Stage::closing && call.to_door.size() < RELAY_BUFFER_LIMIT)
        events |= POLLIN;
    return events;
}

Clock::time_point earliest_deadline(const Server& server)
{
    Clock::time_point earliest = Clock::time_point::max();
    for (const Call& call : server.calls) {
        earliest = std::min(earliest, call.deadline);
        if (call.kill_at)
            earliest = std::min(earliest, *call.kill_at);
    }
    return earliest;
}

int poll_timeout(const Server& server)
{
    const Clock::time_point earliest = earliest_deadline(server);
    // No call has a time limit running, so poll may wait until something happens.
    if (earliest == Clock::time_point::max())
        return -1;
    // Rounded up, since a wait cut to 0 ms just before a deadline would spin the loop: 0.4 ms left
    // becomes 1.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now());
    // A deadline already passed gives 0. A far one is cut to a minute, which keeps the value
    // within an int; 90 s ahead takes one wait of 60 s and another of 30 s.
    return static_cast<int>(std::clamp<long long>(wait.count(), 0, 60000));
}

// Calls that are closing count too, as they still hold their connection.
int connections_from(const Server& server, const Peer& peer)
{
    return static_cast<int>(
        std::count_if(server.calls.begin(), server.calls.end(),
                      [&](const Call& c) { return c.peer.address == peer.address; }));
}

void accept_callers(Server& server, const ListeningSocket& listener)
{
    for (;;) {
        Call call;
        call.socket = accept_caller(listener, call.peer);
        if (call.socket < 0)
            return;
        call.protocol = listener.protocol;
        call.started = std::time(nullptr);
        std::string refusal;
        // Both limits are tested before the new call joins the list: with max_per_address at 2,
        // two calls are let in and the third is refused.
        if (static_cast<int>(server.calls.size()) >= server.config.max_connections)
            refusal = "too many connections";
        else if (connections_from(server, call.peer) >= server.config.max_per_address)
            refusal = "too many connections from the address";
        // A refused call is listed as well, so that the poll loop sends its text and it gets its
        // log line.
        server.calls.push_back(std::move(call));
        Call& added = server.calls.back();
        if (!refusal.empty()) {
            const std::string text = "Too many callers just now. Please call again later.\r\n";
            if (added.protocol == Protocol::rlogin)
                added.output += '\0';
            refuse_call(added, text, refusal);
            continue;
        }
        if (added.protocol == Protocol::rlogin) {
            added.stage = Stage::rlogin_handshake;
            added.deadline = Clock::now() + RLOGIN_HANDSHAKE_TIME;
        } else {
            // Set before the greeting, which may refuse the call and put the shorter closing
            // deadline in its place.
            added.deadline = Clock::now() + std::chrono::seconds(server.config.login_seconds);
            greet_telnet_caller(server, added);
        }
    }
}

void reap_ended_doors(Server& server)
{
    for (Call& call : server.calls) {
        // The qualified name looks at the child process; the unqualified one is this file's own
        // and takes the call down.
        if (call.running && kestrel::door_ended(call.running->child))
            door_ended(server, call);
    }
}

void passed_deadlines(Server& server)
{
    const Clock::time_point now = Clock::now();
    for (Call& call : server.calls) {
        if (call.kill_at && now >= *call.kill_at) {
            signal_door(call.running->child, SIGKILL);
            call.kill_at.reset();
        }
        if (now < call.deadline)
            continue;
        switch (call.stage) {
        case Stage::in_door:
            hang_up_door(server, call, "caller's time ran out");
            // The door's end is now a matter for kill_at. Left as it was, the passed deadline
            // would make every poll return at once.
            call.deadline = Clock::time_point::max();
            break;
        case Stage::closing:
            // The caller has not taken the text in time; dropping it lets the call be closed in
            // this pass.
            call.output.clear();
            break;
        default:
            call.output.clear();
            // The stage is read for the reason before close_after_output changes it to closing.
            close_after_output(call, call.stage == Stage::rlogin_handshake
                                         ? "no handshake within 10 s"
                                         : "login time ran out");
            break;
        }
    }
}

// Calls that are over leave the list, each with its log line.
void close_finished_calls(Server& server)
{
    for (auto call = server.calls.begin(); call != server.calls.end();) {
        // A call has to be closing, owe no output and have no door left; until then its socket
        // stays open.
        if (call->stage != Stage::closing || !call->output.empty() || call->running) {
            ++call;
            continue;
        }
        shutdown(call->socket, SHUT_RDWR);
        close(call->socket);
        log_call(*call);
        call = server.calls.erase(call);
    }
}

void stop_listening(Server& server)
{
    for (const ListeningSocket& listener : server.listeners)
        close(listener.fd);
    server.listeners.clear();
}

void begin_stop(Server& server)
{
    if (server.stopping)
        return;
    server.stopping = true;
    // The ports are let go at once, though the doors of this server may take a while to end.
    stop_listening(server);
    log_line("stopping: " + std::to_string(server.calls.size()) + " calls hung up");
    for (Call& call : server.calls) {
        if (call.stage == Stage::in_door) {
            hang_up_door(server, call, "server stopped");
        } else if (call.stage != Stage::closing) {
            // Whatever was still owed is dropped, so callers at a login prompt do not hold up the
            // stop.
            call.output.clear();
            close_after_output(call, "server stopped");
        }
    }
}

void reload(Server& server)
{
    const LoadedConfig loaded = load_config(server.config_path);
    // A file with mistakes changes nothing: they are logged and the configuration in use stays.
    if (!loaded.config) {
        for (const ConfigError& error : loaded.errors)
            log_line("reload refused: " + config_error_text(server.config_path, error));
        return;
    }
    ServerConfig config = *loaded.config;
    // What was bound and given up at the start stays until a restart.
    config.listeners = server.config.listeners;
    // Root is gone, so the user cannot change any more, and the state folder holds the user
    // numbers and the node folders of doors that are running.
    config.user = server.config.user;
    config.group = server.config.group;
    config.state_folder = server.config.state_folder;
    // New callers meet the new doors and boards. Values read from here when needed, such as
    // stop_seconds, also apply to calls under way.
    server.config = config;
    log_line("reloaded " + server.config_path +
             " (listeners, user and state_folder are kept "
             "until a restart)");
}

void take_signals(Server& server)
{
    // Several signals may have arrived since the last pass. Once the server is stopping a SIGHUP
    // is passed over, as no new callers will come to use a fresh configuration.
    for (const int number : arrived_signals()) {
        if (number == SIGTERM || number == SIGINT)
            begin_stop(server);
        else if (number == SIGHUP && !server.stopping)
            reload(server);
        else if (number == SIGCHLD)
            reap_ended_doors(server);
    }
}

void handle_socket(Server& server, Call& call, short revents)
{
    // When the send fails the caller is gone. Clearing the output also keeps the next poll from
    // asking for POLLOUT on a dead connection.
    if ((revents & POLLOUT) != 0 && !send_pending(call.socket, call.output)) {
        call.output.clear();
        call.caller_gone = true;
    }
    const bool handed_down = call.door && call.door->line != DoorLineKind::stdio;
    if (call.stage == Stage::in_door && handed_down) {
        // The door's socket now: watched for the hang-up, never read here.
        if ((revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            call.caller_gone = true;
            hang_up_door(server, call, "caller hung up");
        }
        return;
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        caller_input(server, call);
    // This is for a caller found gone by the failed send above. If caller_input has already hung
    // up the door, the call changes nothing.
    if (call.caller_gone && call.stage == Stage::in_door)
        hang_up_door(server, call, "caller hung up");
}

void handle_pty(Call& call, short revents)
{
    // An event handled earlier in the same pass, such as the caller's hang-up or a stop, may have
    // closed the pty since poll reported it.
    if (!call.running || call.running->pty < 0)
        return;
    // Input is written first because relay_from_door may close the pty.
    if ((revents & POLLOUT) != 0)
        relay_to_door(call);
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        relay_from_door(call);
}

void serve_once(Server& server)
{
    // Both lists are built anew for each pass, since calls, terminals and the events wanted change
    // between polls. They must stay the same length and order, as an index into one is used for
    // the other.
    std::vector<pollfd> fds;
    std::vector<Watch> watches;
    const auto watch = [&](int fd, short events, Watch what) {
        // The last 0 is revents: a poll interrupted by a signal then shows no events, and the pass
        // goes straight on to ended doors and deadlines.
        fds.push_back({fd, events, 0});
        watches.push_back(what);
    };
    watch(server.signals, POLLIN, {Watch::signals});
    for (std::size_t i = 0; i < server.listeners.size(); ++i)
        watch(server.listeners[i].fd, POLLIN, {Watch::listener, i});
    for (Call& call : server.calls) {
        // A socket that has hung up, with nothing more to send, would only
        // report its hang-up again and again: it is left out of the poll.
        const short events = socket_events(call);
        const bool done = events == 0 && (call.caller_gone || call.hung_up);
        // poll passes over a negative descriptor, so the entry can stay in place and keep both
        // lists in step.
        watch(done ? -1 : call.socket, events, {Watch::socket, 0, &call});
        if (!call.running)
            continue;
        if (call.running->pty >= 0) {
            short events = call.to_door.empty() ? 0 : POLLOUT;
            // While the caller has too much waiting, the door's terminal is not asked for more,
            // and its output waits there.
            if (call.output.size() < RELAY_BUFFER_LIMIT)
                events |= POLLIN;
            watch(call.running->pty, events, {Watch::pty, 0, &call});
        }
        if (call.running->child.output >= 0)
            watch(call.running->child.output, POLLIN, {Watch::door_output, 0, &call});
    }
    if (poll(fds.data(), fds.size(), poll_timeout(server)) < 0 && errno != EINTR)
        throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const short revents = fds[i].revents;
        if (revents == 0)
            continue;
        const Watch& what = watches[i];
        switch (what.kind) {
        case Watch::signals:
            take_signals(server);
            break;
        case Watch::listener:
            // The signals are handled first, and a stop among them empties the listeners that the
            // later entries point to by index.
            if (!server.stopping)
                accept_callers(server, server.listeners[what.index]);
            break;
        case Watch::socket:
            handle_socket(server, *what.call, revents);
            break;
        case Watch::pty:
            handle_pty(*what.call, revents);
            break;
        case Watch::door_output:
            if (what.call->running) {
                read_door_output(what.call->running->child);
                // Thrown away after each read, so that a talkative door does not fill memory
                // during a long call.
                what.call->running->child.output_text.clear();
            }
            break;
        }
    }
    reap_ended_doors(server);
    passed_deadlines(server);
    // Comes last, so that calls finished by the two steps before it leave now and not after
    // another event.
    close_finished_calls(server);
}

} // namespace

int run_server(const std::string& config_path)
{
    Server server;
    server.config_path = config_path;
    try {
        const LoadedConfig loaded = load_config(config_path);
        if (!loaded.config) {
            for (const ConfigError& error : loaded.errors)
                log_line(config_error_text(config_path, error));
            return 1;
        }
        server.config = *loaded.config;
        // Binding comes before root is given up, because ports below 1024 normally need it.
        server.listeners = open_listeners(server.config);
        become_door_user(server.config);
        server.signals = watch_signals();
    } catch (const std::exception& failure) {
        log_line(failure.what());
        return 1;
    }
    for (const ListeningSocket& listener : server.listeners)
        log_line(std::string("listening for ") +
                 (listener.protocol == Protocol::rlogin ? "rlogin" : "telnet") + " on " +
                 listener.where);
    try {
        // After a stop the loop goes on until the last door has ended and its call has been
        // logged.
        while (!server.stopping || !server.calls.empty())
            serve_once(server);
    } catch (const std::exception& failure) {
        log_line(failure.what());
        return 1;
    }
    log_line("stopped");
    return 0;
}

} // namespace kestrel
