// kestrel-serve end to end on loopback: the real rlogin client (whose
// client-user-name is this account's name, so the test board takes that as
// its password) and telnet as callers, and the served doors on every drop
// file and line; a handshake of the test's own only where a real client
// cannot go wrong.
#include "run/pty_pair.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrel {
namespace {

using kestrel::PrintTo;
using namespace std::chrono_literals;
using namespace std::string_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Paths of the built programs, compiled in as macros. The tests start the server as a process of
// its own and name the doors in its configuration, so they see what a board and its callers would
// see.
const std::string SERVE = KESTREL_SERVE_BINARY;
const std::string HELLO = HELLO_DOOR_BINARY;
const std::string ONELINERS = ONELINERS_BINARY;
const std::string STATS = KESTREL_BINARY;
// A door that shows what it was given: the drop file, its user, its
// folder, then waits for a line.
const std::string SHOW_DOOR =
    "case $KESTREL_LINE in fd:*|telnet:*) exec <&3 >&3;; esac; cat \"$1\"; echo; echo \"uid=$(id "
    "-u) node=$2 line=$KESTREL_LINE\"; read answer; "
    "echo \"bye $answer\"";

// One name serves twice: ServedBoard writes it into the configuration as the board's password, and
// the real rlogin client sends it by itself as the client-user-name. Hand-made handshakes put it
// in the same place. A user id without a passwd entry counts as root.
std::string account_name()
{
    const passwd* self = getpwuid(getuid());
    return self != nullptr ? self->pw_name : "root";
}

// Asks the system for an unused loopback port by binding to port 0, then closes the socket so that
// the server can bind the number itself. Nothing ever listens or connects on this socket.
std::uint16_t free_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0: the system picks a free one, which getsockname tells.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    // Reads back the port that bind chose. It stands in the address in network byte order, hence
    // the ntohs on return.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, which
// log_shows relies on: it may poll before the forked server has created its log.
std::string file_text(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Counts matches at every position, overlapping ones too, since the search goes on one byte after
// the last match: "aa" is found twice in "aaa". The texts must not be empty.
int count_of(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// One [[door]] table of the configuration. The tests fill it as an aggregate, so the order of the
// members matters, and those left off at the end keep the defaults given here.
struct DoorEntry {
    std::string code;
    std::string command;
    std::vector<std::string> arguments;
    std::string drop_file;
    std::string line;
    int nodes = 4;
    std::string folder = "doors"; // in the board's folder; empty: the node folder
    std::string node_folder = "fresh";
};

// Writes texts as a TOML array of basic strings, putting a backslash before quotes and
// backslashes; the shell scripts given as arguments are full of quotes. Other control characters
// are not escaped, so an argument must not hold a line break. {"-c", "a\"b"} becomes ["-c",
// "a\"b"], and no texts give [].
std::string toml_list(const std::vector<std::string>& texts)
{
    std::string list = "[";
    for (const std::string& text : texts) {
        // After the opening bracket alone the size is 1 and no comma is due. Any element, even an
        // empty text, adds at least its two quotes, so each later one gets the comma.
        list += (list.size() > 1 ? ", " : "") + std::string("\"");
        for (const char c : text) {
            if (c == '"' || c == '\\')
                list += '\\';
            list += c;
        }
        list += "\"";
    }
    return list + "]";
}

// A server in a scratch folder of its own, on free loopback ports.
class ServedBoard {
public:
    // A listener given is passed as systemd passes one (LISTEN_FDS).
    explicit ServedBoard(const std::vector<DoorEntry>& doors, const std::string& extra = "",
                         int listener = -1)
        : folder_(fs::temp_directory_path() /
                  ("kestrel-serve-" + std::to_string(getpid()) + "-" + std::to_string(++made_))),
          rlogin_port_(free_port()), telnet_port_(free_port())
    {
        // The process id and the counter keep boards of parallel and successive tests apart. A
        // folder left by an earlier process that had the same id is cleared first.
        fs::remove_all(folder_);
        // The state and door folders and the files in them must exist before the change of owner
        // below, which reaches just what is there at that moment.
        fs::create_directories(folder_ / "state");
        fs::create_directories(folder_ / "doors");
        std::ofstream(folder_ / "doors/quotes.txt") << "A quote for the test.\r\n";
        fs::copy_file(fs::path(KESTREL_SOURCE_DIR) / "examples/welcome.ans",
                      folder_ / "doors/welcome.ans");
        std::string config = "[server]\n";
        if (geteuid() == 0) {
            // Doors never run as root: the scratch folders are nobody's.
            config += "user = \"nobody\"\ngroup = \"nogroup\"\n";
            for (const auto& entry : fs::recursive_directory_iterator(folder_))
                chown(entry.path().c_str(), 65534, 65534);
            // The recursive iterator gives what is inside the folder but not the folder itself, so
            // that needs a chown of its own.
            chown(folder_.c_str(), 65534, 65534);
        }
        // The text in extra must stay between state_folder and the first [[listen]]: in TOML a key
        // belongs to the last table opened, so "stop_seconds = 2" lands in [server] here and would
        // land in a listener or a door further down.
        config += "state_folder = \"" + (folder_ / "state").string() + "\"\n" + extra +
                  "\n[[listen]]\nprotocol = \"rlogin\"\nport = " + std::to_string(rlogin_port_) +
                  "\n\n[[listen]]\nprotocol = \"telnet\"\nport = " + std::to_string(telnet_port_) +
                  "\n\n[[board]]\nname = \"test\"\n" +
                  "title = \"Served Test Board\"\npassword = \"" + account_name() + "\"\n";
        for (const DoorEntry& door : doors) {
            config += "\n[[door]]\ncode = \"" + door.code + "\"\ncommand = \"" + door.command +
                      "\"\narguments = " + toml_list(door.arguments) + "\ndrop_file = \"" +
                      door.drop_file + "\"\nline = \"" + door.line +
                      "\"\nnodes = " + std::to_string(door.nodes) + "\nnode_folder = \"" +
                      door.node_folder + "\"\n";
            // With an empty folder the key is left out altogether, and the door then works in its
            // node folder, as the NodeFolders tests need.
            if (!door.folder.empty())
                config += "folder = \"" + (folder_ / door.folder).string() + "\"\n";
        }
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before start() forks the server that reads it.
        std::ofstream(config_path()) << config;
        start(listener);
    }
    // Ends a server that the test did not stop. The wait after SIGKILL reaps it and makes sure it
    // no longer writes when the folder is removed. After a successful stop() pid_ is -1 and just
    // the folder is left to clear.
    ~ServedBoard()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(folder_);
    }
    // A copy would kill the same process and remove the same folder a second time.
    ServedBoard(const ServedBoard&) = delete;
    ServedBoard& operator=(const ServedBoard&) = delete;

    fs::path config_path() const { return folder_ / "serve.toml"; }
    fs::path folder() const { return folder_; }
    std::uint16_t rlogin_port() const { return rlogin_port_; }
    std::uint16_t telnet_port() const { return telnet_port_; }
    pid_t pid() const { return pid_; }
    // The server's standard error, which start() sends to this file. It is read afresh at each
    // call, so two calls can give different texts.
    std::string log() const { return file_text(folder_ / "log"); }

    // Waits until the log holds text count times.
    bool log_shows(const std::string& text, int count = 1, std::chrono::milliseconds within = 10s)
    {
        // Reads the log again every 20 ms until it holds the text at least count times; more
        // matches also pass. Tests use this where the server writes its line at some moment after
        // the caller has seen the end of the call.
        const auto until = Clock::now() + within;
        while (count_of(log(), text) < count) {
            if (Clock::now() > until)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // SIGTERM, then the exit status.
    int stop(std::chrono::milliseconds within = 15s)
    {
        // Polls with WNOHANG so that a server that hangs cannot hang the test. On a time-out it
        // returns -1 and keeps pid_, which leaves the kill to the destructor. A server ended by a
        // signal gives 128 plus the signal's number, so SIGKILL (9) gives 137.
        kill(pid_, SIGTERM);
        const auto until = Clock::now() + within;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > until)
                return -1;
            std::this_thread::sleep_for(10ms);
        }
        // The process is reaped and its number may be given to another one, so the destructor must
        // not signal it any more.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    void start(int listener)
    {
        // Forks the server, with standard error going to the log, and returns once the log says it
        // listens. Callers may therefore connect as soon as the constructor is done.
        pid_ = fork();
        if (pid_ == 0) {
            const int log = open((folder_ / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, STDERR_FILENO);
            // Must run in the child: LISTEN_PID has to be the server's own process id, which
            // getpid() gives after the fork and which execl keeps. The socket is moved to
            // descriptor 3, where systemd's passed sockets begin.
            if (listener >= 0) {
                dup2(listener, 3);
                setenv("LISTEN_FDS", "1", 1);
                setenv("LISTEN_PID", std::to_string(getpid()).c_str(), 1);
                setenv("LISTEN_FDNAMES", "rlogin", 1);
            }
            execl(SERVE.c_str(), SERVE.c_str(), config_path().c_str(), nullptr);
            // Reached when the exec failed. _exit skips the exit handlers and destructors of the
            // test program, which this child is still a copy of; the parent then finds no line in
            // the log and reports the failure.
            _exit(127);
        }
        // ADD_FAILURE rather than ASSERT, as this runs within a constructor, which fatal
        // assertions cannot leave. The test goes on and fails with the log in its output.
        if (!log_shows("listening for "))
            ADD_FAILURE() << "the server did not start: " << log();
    }

    // Counts the boards made in this process. It goes up while folder_ is initialised, so two
    // boards never share a folder.
    static inline int made_ = 0;
    fs::path folder_;
    std::uint16_t rlogin_port_;
    std::uint16_t telnet_port_;
    pid_t pid_ = -1;
};

// A real client program (rlogin, telnet) in a terminal of its own.
class Caller {
public:
    // Runs the client with the pseudo-terminal's slave side as its input, output and error, while
    // the test holds the master side: type() is the caller's keyboard and received_ his screen.
    Caller(const std::vector<std::string>& command, const std::string& terminal_type)
    {
        pid_ = fork();
        if (pid_ == 0) {
            // Needed before TIOCSCTTY, since only a session leader without a terminal can take one
            // as its controlling terminal. It also makes the child the leader of a process group
            // numbered like itself, which hang_up() signals.
            setsid();
            ioctl(pty_.slave(), TIOCSCTTY, 0);
            for (const int fd : {0, 1, 2})
                dup2(pty_.slave(), fd);
            // The rlogin client sends TERM on to the server as the terminal type. That is how
            // rlogin_caller passes "xtrn=" and the name of a door.
            setenv("TERM", terminal_type.c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& part : command)
                argv.push_back(const_cast<char*>(part.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        // The master must not block: read_some() reads until nothing is left, and its last read
        // would otherwise wait for output that may never come.
        fcntl(pty_.master(), F_SETFL, fcntl(pty_.master(), F_GETFL) | O_NONBLOCK);
    }
    ~Caller()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    const std::string& received() const { return received_; }

    // Looks on from the end of the last match, not from the start. Expectations must therefore be
    // asked in the order of the output, and a prompt shown twice has to come twice to be seen
    // twice. On a time-out seen_ stays where it was.
    bool sees(const std::string& text, std::chrono::milliseconds within = 10s)
    {
        const auto until = Clock::now() + within;
        while (received_.find(text, seen_) == std::string::npos) {
            if (Clock::now() > until)
                return false;
            read_some(50);
        }
        seen_ = received_.find(text, seen_) + text.size();
        return true;
    }

    void type(const std::string& keys) { pty_.send(keys); }

    // True once the client has ended (the server closed the connection).
    bool ends(std::chrono::milliseconds within = 10s)
    {
        // Goes on reading while it waits, so that a client with much left to print is not stuck on
        // a full terminal. Once the client is reaped pid_ becomes -1, and the destructor has
        // nothing to kill.
        const auto until = Clock::now() + within;
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > until)
                return false;
            read_some(20);
        }
        pid_ = -1;
        return true;
    }

    // The client and all it forked, so the connection closes.
    void hang_up()
    {
        // The negative number addresses the process group that setsid() made in the constructor.
        // Call this only while pid_ still names the client, so not after ends() has returned true,
        // which sets it to -1.
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    // Waits up to ms for the first output, then takes all there is. If poll runs out of time the
    // read fails at once, because the master is non-blocking, and received_ stays as it was.
    void read_some(int ms)
    {
        pollfd fd{pty_.master(), POLLIN, 0};
        poll(&fd, 1, ms);
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(pty_.master(), buffer, sizeof buffer)) > 0)
            received_.append(buffer, static_cast<std::size_t>(count));
    }

    PtyPair pty_;
    pid_t pid_ = -1;
    std::string received_;
    // Offset in received_ just behind the last text that sees() found.
    std::size_t seen_ = 0;
};

// The name goes out as the server-user-name and the door within the terminal type. The
// client-user-name is not set here: the client takes it from the account, and it is the password
// the board expects.
std::unique_ptr<Caller> rlogin_caller(const ServedBoard& board, const std::string& name,
                                      const std::string& door)
{
    return std::make_unique<Caller>(std::vector<std::string>{"rlogin", "-l", name, "-p",
                                                             std::to_string(board.rlogin_port()),
                                                             "127.0.0.1"},
                                    "xtrn=" + door);
}

// Passes neither a name nor a door, so such a caller has to get through the server's password,
// door and name prompts.
std::unique_ptr<Caller> telnet_caller(const ServedBoard& board)
{
    return std::make_unique<Caller>(
        std::vector<std::string>{"telnet", "127.0.0.1", std::to_string(board.telnet_port())},
        "ansi");
}

// A connection of the test's own, for what no real client sends.
class RawConnection {
public:
    // A refused connection is kept as a state and not thrown, because one test needs the refusal:
    // after SIGTERM the port must take no more callers.
    explicit RawConnection(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL keeps a connection that the server has already closed from ending the test
    // program with SIGPIPE. The result is dropped; what the server made of the bytes shows in what
    // it answers.
    void send_bytes(const std::string& bytes)
    {
        (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    // What came until the server closed the connection (nullopt: it did not
    // within the time).
    std::optional<std::string> until_closed(std::chrono::milliseconds within)
    {
        // The deadline is fixed once and the time left worked out anew in each round, so a server
        // that keeps sending cannot stretch the wait.
        const auto until = Clock::now() + within;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd fd{fd_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative count an error such as a reset; both count
            // as closed. The text returned is everything since the connection began, including
            // what sees() has read before.
            if (count <= 0)
                return received_;
            received_.append(buffer, static_cast<std::size_t>(count));
        }
    }

    // Unlike Caller::sees this searches from the start each time and uses nothing up, so a text
    // once received is found again. It gives up at once when the server closes the connection.
    bool sees(const std::string& text, std::chrono::milliseconds within = 10s)
    {
        const auto until = Clock::now() + within;
        while (received_.find(text) == std::string::npos) {
            if (Clock::now() > until)
                return false;
            pollfd fd{fd_, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
            if (count <= 0)
                return false;
            received_.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }

private:
    int fd_;
    bool connected_ = false;
    std::string received_;
};

// ---- The served doors, on every drop file and line ----

struct ServedCase {
    std::string name;
    std::string door;      // hello, oneliners, stats
    std::string drop_file; // as the configuration names it
    std::string line;
};

// Builds 2 doors x 4 drop files x 3 lines = 24 cases, and 3 more for the stats door, 27 in all.
// The second text of each pair goes into the case's name, such as "HelloDoor32Socket", as
// GoogleTest wants unique names without dots.
std::vector<ServedCase> served_cases()
{
    std::vector<ServedCase> cases;
    const std::vector<std::pair<std::string, std::string>> drop_files = {
        {"door32.sys", "Door32"},
        {"door.sys", "DoorSys"},
        {"dorinfo1.def", "Dorinfo"},
        {"chain.txt", "ChainTxt"}};
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"socket", "Socket"}, {"telnet", "Telnet"}, {"stdio", "Stdio"}};
    for (const auto& [door, door_name] : std::vector<std::pair<std::string, std::string>>{
             {"hello", "Hello"}, {"oneliners", "Oneliners"}}) {
        for (const auto& [drop, drop_name] : drop_files) {
            for (const auto& [line, line_name] : lines)
                cases.push_back({door_name + drop_name + line_name, door, drop, line});
        }
    }
    // The stats door is run with chain.txt alone, on each of the three lines.
    for (const auto& [line, line_name] : lines)
        cases.push_back({"StatsChainTxt" + line_name, "stats", "chain.txt", line});
    return cases;
}

std::string door_program(const std::string& door)
{
    return door == "hello" ? HELLO : door == "oneliners" ? ONELINERS : STATS;
}

class ServedDoors : public testing::TestWithParam<ServedCase> {};

TEST_P(ServedDoors, RloginCallerPlaysTheDoorToItsEnd)
{
    const ServedCase& served = GetParam();
    // The server puts the drop file's path in place of {drop}, and likewise the node's number for
    // {node} in the tests that show both.
    std::vector<std::string> arguments = {"{drop}"};
    if (served.door == "hello")
        arguments.push_back("welcome.ans");
    ServedBoard board(
        {{"DOOR", door_program(served.door), arguments, served.drop_file, served.line}});
    // The door is named in the call itself, so this caller meets no menu and the door's first
    // output follows the login directly.
    auto caller = rlogin_caller(board, "Mara Lind", "DOOR");
    if (served.door == "hello") {
        ASSERT_TRUE(caller->sees("What should we call you?")) << caller->received();
        caller->type("zo\r");
        ASSERT_TRUE(caller->sees("Pleased to meet you, Zo!")) << caller->received();
        ASSERT_TRUE(caller->sees("To Continue"));
        caller->type(" ");
    } else if (served.door == "oneliners") {
        ASSERT_TRUE(caller->sees("Add a line of your own (Y/N)?")) << caller->received();
        caller->type("y");
        ASSERT_TRUE(caller->sees("Your line:"));
        caller->type("served well\r");
        // The author is the drop file's caller.
        ASSERT_TRUE(caller->sees("Mara Lind: ")) << caller->received();
        ASSERT_TRUE(caller->sees("To Continue"));
        caller->type(" ");
    } else {
        // The page is drawn from the drop file: the board the server named,
        // the caller's name and the rlogin client's speed.
        ASSERT_TRUE(caller->sees("Served Test Board")) << caller->received();
        ASSERT_TRUE(caller->sees("Mara Lind")) << caller->received();
        ASSERT_TRUE(caller->sees("4800")) << caller->received();
        caller->type(" ");
    }
    EXPECT_TRUE(caller->ends()) << caller->received();
    // Waited for and not just looked up, since the client can be gone a moment before the server
    // has written the call's line. The user is number 1 because each board starts with an empty
    // state folder.
    EXPECT_TRUE(board.log_shows("ended=\"door ended, status 0\"")) << board.log();
    EXPECT_NE(board.log().find("caller=\"Mara Lind\" user=1 door=DOOR node=1"), std::string::npos)
        << board.log();
    // A fresh node folder is gone with the call.
    EXPECT_FALSE(fs::exists(board.folder() / "state/DOOR/node1"));
}

INSTANTIATE_TEST_SUITE_P(Each, ServedDoors, testing::ValuesIn(served_cases()), CaseName());

// ---- Who calls, and what the door is given ----

TEST(DoorServer, TelnetCallerGivesPasswordChoosesDoorAndName)
{
    ServedBoard board(
        {{"SHOW", "/bin/sh", {"-c", SHOW_DOOR, "show", "{drop}", "{node}"}, "door32.sys", "stdio"},
         {"HELLO", HELLO, {"{drop}", "welcome.ans"}, "door32.sys", "telnet"}});
    auto caller = telnet_caller(board);
    ASSERT_TRUE(caller->sees("Password: ")) << caller->received();
    caller->type(account_name() + "\r");
    ASSERT_TRUE(caller->sees("2  HELLO")) << caller->received();
    ASSERT_TRUE(caller->sees("Door (Enter for SHOW): "));
    // An empty answer takes the door offered in the prompt, here SHOW, the first one configured.
    caller->type("\r");
    ASSERT_TRUE(caller->sees("Your name: "));
    caller->type("../../Zo Raven\r");
    ASSERT_TRUE(caller->sees("uid=")) << caller->received();
    const std::string shown = caller->received();
    // The name as the drop file holds it, cleaned; the door not root's.
    const std::string drop_file = shown.substr(shown.rfind("Served Test Board"));
    EXPECT_EQ(count_of(drop_file, "Zo Raven"), 2) << shown;
    EXPECT_EQ(drop_file.find('/'), std::string::npos) << shown;
    EXPECT_EQ(shown.find("uid=0 "), std::string::npos) << shown;
    if (geteuid() == 0) {
        EXPECT_NE(shown.find("uid=65534 "), std::string::npos) << shown;
    }
    EXPECT_NE(shown.find("node=1 line=stdio"), std::string::npos) << shown;
    caller->type("done\r");
    ASSERT_TRUE(caller->sees("bye done"));
    EXPECT_TRUE(caller->ends());
    // Searched with the quote that closes a logged value. The bare account name could well turn up
    // in other text of the log.
    EXPECT_EQ(board.log().find(account_name() + "\""), std::string::npos)
        << "the password is logged: " << board.log();
    EXPECT_FALSE(fs::exists(board.folder() / "Zo Raven"));
}

TEST(DoorServer, RloginNameWithPathIsCleanedAndKeepsItsUserNumber)
{
    ServedBoard board({{"SHOW",
                        "/bin/sh",
                        {"-c", SHOW_DOOR, "show", "{drop}", "{node}"},
                        "door32.sys",
                        "socket"}});
    // A socket door gets the caller on descriptor 3.
    for (const char* name : {"../../../tmp/Zo", "Mara", "tmp..Zo"}) {
        // The door is asked for in small letters and configured as SHOW: the server finds it
        // regardless of case.
        auto caller = rlogin_caller(board, name, "show");
        ASSERT_TRUE(caller->sees("line=fd:3")) << caller->received();
        caller->type("x\n");
        EXPECT_TRUE(caller->ends());
    }
    const std::string log = board.log();
    // Cleaning takes out the slashes and the leading dots, so "../../../tmp/Zo" becomes "tmpZo",
    // while the dots within "tmp..Zo" stay. The two are thus different callers, with numbers 1 and
    // 3.
    EXPECT_NE(log.find("caller=\"tmpZo\" user=1"), std::string::npos) << log;
    EXPECT_NE(log.find("caller=\"Mara\" user=2"), std::string::npos) << log;
    EXPECT_NE(log.find("caller=\"tmp..Zo\" user=3"), std::string::npos) << log;
    // The server's own record of the numbers: board, number and name, with tabs between, in the
    // order of the first calls.
    EXPECT_EQ(file_text(board.folder() / "state/users"),
              "test\t1\ttmpZo\ntest\t2\tMara\ntest\t3\ttmp..Zo\n");
}

struct HandshakeCase {
    std::string name;
    std::string bytes;
    std::string answer; // everything the server sends before it closes
    std::string ending; // in the log
};

// The s suffix matters: it keeps the NUL bytes that part the fields, where a plain literal would
// end at the first. An answer starting with NUL shows that the handshake was well formed and
// refused for its content; a malformed one gets no byte at all. In the case with controls the line
// feed and ESC are dropped, so "GA\nMES\x1b[2J" comes back as "GAMES[2J".
const HandshakeCase HANDSHAKES[] = {
    {"WrongPassword", "\0not-the-password\0Zo\0xtrn=SHOW/9600\0"s, "\0Wrong password.\r\n"s,
     "wrong password"},
    {"NoLeadingNul", "x\0Zo\0ansi/9600\0"s, "", "malformed handshake"},
    {"NeverEnds", "\0"s + std::string(3000, 'a'), "", "malformed handshake"},
    {"UnknownDoor", "\0PASSWORD\0Zo\0xtrn=GAMES/9600\0"s, "\0There is no door GAMES here.\r\n"s,
     "no door GAMES"},
    // What the caller names is logged as a name: no line of its own.
    {"UnknownDoorWithControls", "\0PASSWORD\0Zo\0xtrn=GA\nMES\x1b[2J/9600\0"s,
     "\0There is no door GAMES[2J here.\r\n"s, "no door GAMES[2J"},
    {"EmptyName", "\0PASSWORD\0../\0xtrn=SHOW/9600\0"s,
     "\0No caller's name came with the call.\r\n"s, "no name"},
};

class RloginHandshakes : public testing::TestWithParam<HandshakeCase> {};

TEST_P(RloginHandshakes, RefusedAndClosed)
{
    ServedBoard board({{"SHOW", "/bin/sh", {"-c", SHOW_DOOR}, "door32.sys", "socket"}});
    std::string bytes = GetParam().bytes;
    // The table is fixed when the program is built but the account is known only when it runs, so
    // the capital PASSWORD is a mark to be replaced; 8 is its length. The wrong password is in
    // small letters, is not matched and goes out as it stands.
    const std::size_t password = bytes.find("PASSWORD");
    if (password != std::string::npos)
        bytes.replace(password, 8, account_name());
    RawConnection connection(board.rlogin_port());
    ASSERT_TRUE(connection.connected());
    connection.send_bytes(bytes);
    // Three seconds is well below the ten that a silent client is given, so a pass means the
    // server refused the bytes themselves and did not just run out of patience.
    const auto received = connection.until_closed(3s);
    ASSERT_TRUE(received) << "not closed";
    EXPECT_EQ(*received, GetParam().answer);
    EXPECT_TRUE(board.log_shows("ended=\"" + GetParam().ending + "\"")) << board.log();
    EXPECT_EQ(board.log().find("not-the-password"), std::string::npos) << board.log();
}

INSTANTIATE_TEST_SUITE_P(Each, RloginHandshakes, testing::ValuesIn(HANDSHAKES), CaseName());

TEST(DoorServer, SilentClientIsClosedAfterTenSeconds)
{
    ServedBoard board({{"SHOW", "/bin/sh", {"-c", SHOW_DOOR}, "door32.sys", "socket"}});
    RawConnection silent(board.rlogin_port());
    RawConnection part(board.rlogin_port());
    part.send_bytes("\0"s + account_name() + "\0Zo"s); // and never the rest
    const auto start = Clock::now();
    // Both connections wait at the same time. When the silent one has been closed the other is due
    // as well, so one more second is enough for it; a time that began anew with each byte or
    // caller would show here.
    EXPECT_TRUE(silent.until_closed(12s));
    EXPECT_TRUE(part.until_closed(1s));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GT(seconds, 9.5);
    EXPECT_LT(seconds, 11.5);
    EXPECT_TRUE(board.log_shows("ended=\"no handshake within 10 s\"", 2)) << board.log();
}

// ---- Nodes and hang-ups ----

TEST(DoorServer, EveryNodeBusyIsToldAndTheNodeComesFreeAtAHangUp)
{
    ServedBoard board({{"HELLO", HELLO, {"{drop}", "welcome.ans"}, "door32.sys", "socket", 2}});
    auto first = rlogin_caller(board, "One", "HELLO");
    ASSERT_TRUE(first->sees("What should we call you?"));
    auto second = rlogin_caller(board, "Two", "HELLO");
    ASSERT_TRUE(second->sees("What should we call you?"));
    auto third = rlogin_caller(board, "Three", "HELLO");
    EXPECT_TRUE(third->sees("All 2 nodes of HELLO are busy. Please call again later."))
        << third->received();
    EXPECT_TRUE(third->ends());
    // The first caller hangs up mid-door: the door ends at once, as on a
    // dropped carrier, and its node is the next caller's.
    const auto hung_up = Clock::now();
    // From here to the log line the door has to notice the loss, end and be reaped. The line of a
    // call is written when it is over, so its arrival marks the end of all that.
    first->hang_up();
    ASSERT_TRUE(board.log_shows("caller=\"One\" user=1 door=HELLO node=1", 1, 3s)) << board.log();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - hung_up).count(), 1.5);
    EXPECT_NE(board.log().find("node=1 start="), std::string::npos);
    EXPECT_NE(board.log().find("ended=\"caller hung up\""), std::string::npos) << board.log();
    auto fourth = rlogin_caller(board, "Four", "HELLO");
    ASSERT_TRUE(fourth->sees("What should we call you?"));
    fourth->hang_up();
    // Four is user 3 although he called fourth: One and Two have 1 and 2, and Three, turned away
    // at a full door, used up no number. He gets node 1, the one that One left.
    EXPECT_TRUE(board.log_shows("caller=\"Four\" user=3 door=HELLO node=1")) << board.log();
}

TEST(DoorServer, CallerHangingUpOnAStdioDoorEndsIt)
{
    ServedBoard board({{"HELLO", HELLO, {"{drop}", "welcome.ans"}, "chain.txt", "stdio"}});
    auto caller = rlogin_caller(board, "Zo", "HELLO");
    ASSERT_TRUE(caller->sees("What should we call you?"));
    // The door's line is its standard input and output here and not a socket, so the hang-up has
    // to reach it by another way than in the test above.
    caller->hang_up();
    EXPECT_TRUE(board.log_shows("ended=\"caller hung up\"", 1, 2s)) << board.log();
}

// ---- Many callers, stopping, reloading ----

double server_processor_seconds(pid_t pid)
{
    // Reads the processor time of another process from Linux's /proc. The process must still
    // exist: with no text to read, substr would throw.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses. Starting two characters after the last ")" lands on field 3, from where plain
    // splitting works.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int number = 3; fields >> field && number <= 15; ++number) {
        // Fields 14 and 15 are the time spent in user and in kernel mode, in clock ticks. At 100
        // ticks a second, 3 and 2 ticks make 0.05 s.
        if (number == 14 || number == 15)
            ticks += std::stol(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(DoorServer, TwoHundredCallersAtOnceAreAllServedWhileTheServerRests)
{
    constexpr int CALLERS = 200;
    ServedBoard board({{"SHOW",
                        "/bin/sh",
                        {"-c", SHOW_DOOR, "show", "{drop}", "{node}"},
                        "door32.sys",
                        "socket",
                        CALLERS}},
                      "max_connections = 250\nmax_per_address = 250\n");
    std::vector<std::unique_ptr<RawConnection>> callers;
    // Each connection is opened and its handshake sent before any answer is read, so the server
    // has all of them in hand at once.
    for (int i = 0; i < CALLERS; ++i) {
        callers.push_back(std::make_unique<RawConnection>(board.rlogin_port()));
        callers.back()->send_bytes("\0"s + account_name() + "\0Caller "s + std::to_string(i) +
                                   "\0xtrn=SHOW/38400\0"s);
    }
    for (auto& caller : callers)
        ASSERT_TRUE(caller->sees("line=fd:3", 30s)) << board.log();
    // Every door now waits for its caller; so does the server.
    const double before = server_processor_seconds(board.pid());
    std::this_thread::sleep_for(2s);
    const double used = server_processor_seconds(board.pid()) - before;
    // Two seconds with 200 open calls may cost at most one percent of a processor. A server that
    // polled its callers in a loop would be far above that.
    EXPECT_LT(used, 0.02) << "the server used " << used << " s of 2 s";
    RecordProperty("server_processor_seconds_in_2_s", std::to_string(used));
    for (auto& caller : callers)
        caller->send_bytes("go\n");
    for (auto& caller : callers) {
        const auto rest = caller->until_closed(30s);
        ASSERT_TRUE(rest);
        EXPECT_NE(rest->find("bye go"), std::string::npos);
    }
    EXPECT_TRUE(board.log_shows("ended=\"door ended, status 0\"", CALLERS, 30s));
    const std::string log = board.log();
    // The spaces around the number keep node=1 from being found in node=10 or node=100. Finding
    // every number from 1 to 200 shows that no two callers shared a node.
    for (int node = 1; node <= CALLERS; ++node)
        EXPECT_NE(log.find(" node=" + std::to_string(node) + " "), std::string::npos) << node;
}

TEST(DoorServer, SigtermHangsUpEveryCallerAndExitsZero)
{
    ServedBoard board(
        {{"HELLO", HELLO, {"{drop}", "welcome.ans"}, "door32.sys", "socket"},
         {"PTY", HELLO, {"{drop}", "welcome.ans"}, "door.sys", "stdio"},
         // A door that ignores the hang-up is killed in the end.
         {"DEAF", "/bin/sh", {"-c", "trap '' HUP; exec 3>&-; sleep 60"}, "door32.sys", "socket"}},
        "stop_seconds = 2\n");
    auto socket_caller = rlogin_caller(board, "One", "HELLO");
    auto pty_caller = rlogin_caller(board, "Two", "PTY");
    RawConnection deaf(board.rlogin_port());
    deaf.send_bytes("\0"s + account_name() + "\0Three\0xtrn=DEAF/9600\0"s);
    ASSERT_TRUE(socket_caller->sees("What should we call you?"));
    ASSERT_TRUE(pty_caller->sees("What should we call you?"));
    // The NUL is the server's answer to a good handshake. This door prints nothing itself, so the
    // byte is the one sign that the call was taken before SIGTERM is sent.
    ASSERT_TRUE(deaf.sees("\0"s));
    const auto start = Clock::now();
    const double before = server_processor_seconds(board.pid());
    kill(board.pid(), SIGTERM);
    // Both ordinary callers must be let go within the time that the deaf door still has; the
    // server may not wait for the slowest door before it hangs up the others.
    EXPECT_TRUE(socket_caller->ends(2s));
    EXPECT_TRUE(pty_caller->ends(2s));
    // New callers are no longer taken.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(RawConnection(board.rlogin_port()).connected());
    // While the deaf door has its time, the hung-up sockets cost nothing.
    std::this_thread::sleep_for(1s);
    const double used = server_processor_seconds(board.pid()) - before;
    EXPECT_LT(used, 0.1) << "the server used " << used << " s while it waited";
    // Sends a second SIGTERM while the server may still be waiting for the deaf door. That must
    // neither cut the stop short nor change its exit status of 0.
    EXPECT_EQ(board.stop(), 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The time runs from the first SIGTERM. The pauses above take 1.2 s of it, and the end has to
    // come soon after the 2 s of stop_seconds.
    EXPECT_LT(seconds, 4.0);
    EXPECT_GT(seconds, 1.5); // the deaf door had its 2 s
    EXPECT_EQ(count_of(board.log(), "ended=\"server stopped\""), 3) << board.log();
}

TEST(DoorServer, SighupReloadsWithoutDroppingACall)
{
    ServedBoard board({{"HELLO", HELLO, {"{drop}", "welcome.ans"}, "door32.sys", "socket"}});
    auto caller = rlogin_caller(board, "Zo", "HELLO");
    ASSERT_TRUE(caller->sees("What should we call you?"));
    // Appended while a call is running. The temporary stream has closed the file before SIGHUP is
    // sent, so the server reads it whole.
    std::ofstream(board.config_path(), std::ios::app)
        << "\n[[door]]\ncode = \"SHOW\"\ncommand = \"/bin/sh\"\narguments = [\"-c\", \"echo "
           "shown >&3; read x <&3\"]\n";
    kill(board.pid(), SIGHUP);
    ASSERT_TRUE(board.log_shows("reloaded"));
    auto second = rlogin_caller(board, "Mara", "SHOW");
    EXPECT_TRUE(second->sees("shown"));
    // A reload with a mistake keeps what runs.
    std::ofstream(board.config_path(), std::ios::app) << "\n[[door]]\ncolour = 1\n";
    kill(board.pid(), SIGHUP);
    EXPECT_TRUE(board.log_shows("reload refused: "));
    // The first caller has sat at his prompt through a good and a refused reload. That his door
    // still answers is the proof that neither touched his call.
    caller->type("zo\r");
    EXPECT_TRUE(caller->sees("Pleased to meet you, Zo!"));
}

// ---- Limits, time and who runs ----

struct LimitCase {
    std::string name;
    std::string settings;
};

// Each case lowers one limit to 2 and leaves the other at its default, so the two limits are tried
// apart.
const LimitCase LIMITS[] = {
    {"InAll", "max_connections = 2\n"},
    {"PerAddress", "max_per_address = 2\n"},
};

class ConnectionLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(ConnectionLimits, OneMoreCallerIsToldAndClosed)
{
    ServedBoard board({{"SHOW",
                        "/bin/sh",
                        {"-c", SHOW_DOOR, "show", "{drop}", "{node}"},
                        "door32.sys",
                        "socket"}},
                      GetParam().settings);
    RawConnection first(board.rlogin_port());
    // The second caller comes in by telnet and the third by rlogin: the limits count the
    // connections of all listeners together.
    RawConnection second(board.telnet_port());
    first.send_bytes("\0"s + account_name() + "\0One\0xtrn=SHOW/9600\0"s);
    // Both answers are awaited before the third connection is made, so the server has surely
    // counted the first two by then.
    ASSERT_TRUE(first.sees("line=fd:3"));
    ASSERT_TRUE(second.sees("Password: "));
    RawConnection third(board.rlogin_port());
    const auto refused = third.until_closed(3s);
    ASSERT_TRUE(refused);
    // The third caller has sent nothing at all, yet is told and closed: the limit is applied
    // before any handshake is read. The leading NUL is there so that an rlogin client takes the
    // text as output.
    EXPECT_EQ(*refused, "\0Too many callers just now. Please call again later.\r\n"s);
    EXPECT_TRUE(board.log_shows("ended=\"too many connections")) << board.log();
}

INSTANTIATE_TEST_SUITE_P(Each, ConnectionLimits, testing::ValuesIn(LIMITS), CaseName());

TEST(DoorServer, TelnetCallerWhoGivesNothingIsClosedAtTheLoginTime)
{
    ServedBoard board({{"SHOW", "/bin/sh", {"-c", SHOW_DOOR}, "door32.sys", "socket"}},
                      "login_seconds = 5\n");
    RawConnection caller(board.telnet_port());
    const auto start = Clock::now();
    ASSERT_TRUE(caller.until_closed(8s));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The 5 s run from the connection, with half a second of room below for the start of the clock
    // and more above for a busy machine.
    EXPECT_GT(seconds, 4.5);
    EXPECT_LT(seconds, 6.5);
    EXPECT_TRUE(board.log_shows("ended=\"login time ran out\"")) << board.log();
}

struct NodeFolderCase {
    std::string name;
    std::string node_folder;
    std::string second_visit;
};

// Just the start of the second visit's output is compared. A fresh folder has lost the count and
// says 1 again; a kept one finds 1 in the file and says 2.
const NodeFolderCase NODE_FOLDERS[] = {
    {"Fresh", "fresh", "visit 1"},
    {"Kept", "kept", "visit 2"},
};

class NodeFolders : public testing::TestWithParam<NodeFolderCase> {};

TEST_P(NodeFolders, FreshForEachCallOrKeptWithoutTheDropFile)
{
    // The door counts its calls in a file of its node folder (its working
    // directory, as no folder is set).
    const std::string counting =
        "n=$(cat count 2>/dev/null || echo 0); n=$((n+1)); echo $n > count; "
        "echo \"visit $n\" $(ls) >&3";
    // One node, so both calls get node1, and an empty folder, so the door works in it. On the
    // first call there is no count: n goes from 0 to 1 and is written, and ls then lists count and
    // door32.sys, which gives "visit 1 count door32.sys".
    ServedBoard board({{"COUNT",
                        "/bin/sh",
                        {"-c", counting},
                        "door32.sys",
                        "socket",
                        1,
                        "",
                        GetParam().node_folder}});
    for (const std::string& visit :
         std::vector<std::string>{"visit 1 count door32.sys", GetParam().second_visit}) {
        RawConnection caller(board.rlogin_port());
        caller.send_bytes("\0"s + account_name() + "\0Zo\0xtrn=COUNT/9600\0"s);
        const auto received = caller.until_closed(5s);
        ASSERT_TRUE(received);
        EXPECT_NE(received->find(visit), std::string::npos) << *received;
    }
    const fs::path node = board.folder() / "state/COUNT/node1";
    EXPECT_EQ(fs::exists(node / "count"), GetParam().node_folder == "kept");
    // Gone in both cases: a kept folder keeps the door's own files but not the drop file, which
    // belongs to a single call.
    EXPECT_FALSE(fs::exists(node / "door32.sys"));
}

INSTANTIATE_TEST_SUITE_P(Each, NodeFolders, testing::ValuesIn(NODE_FOLDERS), CaseName());

// Gives the whole line of /proc's status file that starts with the name and a colon, or an empty
// string if there is none. rfind with position 0 compares at the start of the line only.
std::string status_line(pid_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0)
            return line;
    }
    return "";
}

TEST(DoorServer, StartedAsRootItBecomesTheDoorsUserOrRefuses)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, as CI runs";
    {
        ServedBoard board({{"SHOW", "/bin/sh", {"-c", SHOW_DOOR}, "door32.sys", "socket"}});
        // The four numbers are the real, effective, saved and file system user ids. All must have
        // changed: a saved id of 0 would let the process become root again.
        EXPECT_EQ(status_line(board.pid(), "Uid"), "Uid:\t65534\t65534\t65534\t65534");
        // No group of root's may be left over. The space at the end belongs to the line as /proc
        // writes it.
        EXPECT_EQ(status_line(board.pid(), "Groups"), "Groups:\t65534 ");
    }
    const fs::path file =
        fs::temp_directory_path() / ("serve-root-" + std::to_string(getpid()) + ".toml");
    // Names no user, so a server started as root with this file has nobody to become and must
    // refuse to run.
    std::ofstream(file) << "[[listen]]\nport = " << free_port()
                        << "\n[[board]]\nname = \"b\"\n[[door]]\ncode = \"A\"\n"
                           "command = \"/bin/true\"\n";
    const std::string serve = SERVE + " " + file.string() + " 2>&1";
    FILE* output = popen(serve.c_str(), "r");
    std::string text;
    char buffer[512];
    // Read to the end before pclose, so the server can write all its messages and is not cut off
    // by a closed pipe.
    while (fgets(buffer, sizeof buffer, output) != nullptr)
        text += buffer;
    EXPECT_EQ(WEXITSTATUS(pclose(output)), 1);
    EXPECT_NE(text.find("doors are never run as root"), std::string::npos) << text;
    fs::remove(file);
}

TEST(DoorServer, SocketsFromSystemdAreServedAndNotHandedToTheDoors)
{
    // As systemd passes them: descriptor 3 on, LISTEN_PID the server's own.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // The socket must be listening before the server gets it, as it would be from systemd.
    // Connections are queued from this point on, even before the server accepts them.
    listen(listener, 8);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Prints the door's LISTEN_FDS, or "none" if it is unset. A door that inherited the variable
    // could take its descriptor 3, the caller, for a listening socket.
    const std::string door = "echo \"fds=${LISTEN_FDS:-none}\" >&3";
    ServedBoard board({{"ENV", "/bin/sh", {"-c", door}, "door32.sys", "socket"}}, "", listener);
    // The server has its own copy by now. Closing this one leaves the server as the sole holder,
    // so a connection made below is served by it or not at all.
    close(listener);
    // Calls the port of the passed socket, not board.rlogin_port(), which is the one in the
    // configuration.
    RawConnection caller(ntohs(address.sin_port));
    ASSERT_TRUE(caller.connected());
    caller.send_bytes("\0"s + account_name() + "\0Zo\0xtrn=ENV/9600\0"s);
    const auto received = caller.until_closed(5s);
    ASSERT_TRUE(received);
    EXPECT_NE(received->find("fds=none"), std::string::npos) << *received;
    EXPECT_NE(board.log().find("listening for rlogin on 127.0.0.1:" +
                               std::to_string(ntohs(address.sin_port))),
              std::string::npos)
        << board.log();
}

// ---- The configuration ----

TEST(DoorServer, ConfigurationErrorsNameTheirLines)
{
    const fs::path file =
        fs::temp_directory_path() / ("serve-bad-" + std::to_string(getpid()) + ".toml");
    std::ofstream(file) << "[server]\nmax_connections = 0\n\n[[door]]\ncode = \"A\"\n"
                           "command = \"door\"\nline = \"serial\"\n";
    // With --check the server reports on the file and ends. The messages come on standard error,
    // so the shell has to join that to the output that popen reads.
    const std::string check = SERVE + " --check " + file.string() + " 2>&1";
    FILE* output = popen(check.c_str(), "r");
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, output) != nullptr)
        text += buffer;
    const int status = pclose(output);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // All three mistakes are expected from one run: the check must go on after the first error and
    // not stop there.
    EXPECT_NE(text.find(file.string() + ":2: max_connections must be a whole number from 1"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(file.string() + ":6: command must be the door program's absolute path"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(file.string() + ":7: line must be one of"), std::string::npos) << text;
    // Served, the same file stops the server at once with the same lines.
    const std::string serve = SERVE + " " + file.string() + " 2>&1";
    output = popen(serve.c_str(), "r");
    std::string served;
    while (fgets(buffer, sizeof buffer, output) != nullptr)
        served += buffer;
    EXPECT_EQ(WEXITSTATUS(pclose(output)), 1);
    EXPECT_NE(served.find(":7: line must be one of"), std::string::npos) << served;
    fs::remove(file);
}

} // namespace
} // namespace kestrel
