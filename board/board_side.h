// The board's side of a door call, as kestrel-run and kestrel-serve both
// play it: the drop file a real board writes for its caller, the node folder
// it goes into, and the door started on the caller's line.
//
// A call in five steps:
//   NodeFolder node = open_node_folder(directory);          // or scratch
//   write_board_files(node, Board::door32, caller, line32, {});
//   DoorChild door = start_door({door_arguments(...), door_environment(...),
//                                door_folder, {HandOver::handle, socket}});
//   ... door_ended(door) until it has, signal_door(door, SIGHUP) to end it ...
//   reap_door(door); clear_node_folder(node);
//
// Every function that can fail throws BoardRefusal, whose what() is one
// sentence for the sysop naming the file and why.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace kestrel {

struct BoardRefusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- Drop files ----

// The drop file, laid out as a real board wrote it: WWIV 5's chain.txt;
// DOOR.SYS, DORINFO1.DEF and DOOR32.SYS as ENiGMA½ writes them.
enum class Board { wwiv, door_sys, dorinfo, door32 };

struct BoardCaller {
    std::string user_name = "Caller One"; // the real name
    std::string alias = "Caller One";     // the handle
    int minutes = 60;                     // the time the caller has left
    bool ansi = true;
    int node_number = 1;
    // What a door server knows of its own boards; unset, each file keeps
    // what the real board wrote there.
    std::optional<int> user_number = std::nullopt;
    std::optional<int> security = std::nullopt;
    std::optional<int> rows = std::nullopt;
    std::optional<int> rate = std::nullopt;
    std::optional<std::string> board_name = std::nullopt;
    std::optional<std::string> sysop_name = std::nullopt;
};

// What DOOR32.SYS says of the caller's line (its first two lines).
struct Door32Line {
    std::string comm_type = "2";
    std::string handle = "-1";
};

struct DropFile {
    std::string name; // as the board names it in the node folder
    std::string text;
};

// node_directory holds the drop file; WWIV's chain.txt names its data/ and
// gfiles/ folders as the board's data and text folders.
DropFile board_drop_file(Board board, const BoardCaller& caller,
                         const std::filesystem::path& node_directory, const Door32Line& line);

// The lines, each ended by CR LF.
std::string crlf_lines(const std::vector<std::string>& lines);

// ---- The node folder ----

// Only what the folder's owner made is ever taken away again: each entry
// with the file it was, so a file put in its place later is left alone.
struct NodeEntry {
    std::filesystem::path relative;
    dev_t device = 0;
    ino_t inode = 0;
    bool folder = false;
};

struct NodeFolder {
    std::filesystem::path directory; // absolute
    bool scratch = false;            // made in $TMPDIR for this call, all of it ours
    std::vector<NodeEntry> made;     // in the order made
    std::filesystem::path drop_file; // absolute, once written
};

// directory is made when missing (its parents too); without one a scratch
// folder is made. A directory that is a symbolic link is refused.
NodeFolder open_node_folder(const std::optional<std::filesystem::path>& directory);

// Writes a new file, or makes a folder, at a path relative to the node
// folder. Never through a symbolic link (in any part of relative) and never
// over anything already there: both are refused. An existing real folder is
// used as it is (and not taken away).
void write_node_file(NodeFolder& node, const std::filesystem::path& relative,
                     std::string_view bytes);
void make_node_subfolder(NodeFolder& node, const std::filesystem::path& relative);

// The board's drop file for the caller (node.drop_file), and for WWIV its
// data/NETWORKS.DAT holding networks_dat.
void write_board_files(NodeFolder& node, Board board, const BoardCaller& caller,
                       const Door32Line& line, std::string_view networks_dat);

// Takes away what was made: a scratch folder whole; otherwise each file and
// folder made that is still the one made (a folder only when empty).
void clear_node_folder(const NodeFolder& node);

// ---- The door ----

// The descriptor a door inherits its line on when it is handed a handle, as
// a board's fork hands over the caller's socket (DOOR32.SYS line 2).
constexpr int LINE_HANDLE = 3;

enum class HandOver {
    nothing,  // standard input /dev/null
    terminal, // fd is a terminal: the door's standard input, output and error
              // and its controlling terminal, in a session of its own
    handle,   // fd goes to LINE_HANDLE
};

struct DoorLine {
    HandOver kind = HandOver::nothing;
    int fd = -1;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

struct DoorStart {
    std::vector<std::string> command;     // the program (looked up on PATH) and its arguments
    std::vector<std::string> environment; // NAME=VALUE, the door's whole environment
    std::optional<std::filesystem::path> directory; // where it runs (default: here)
    DoorLine line;
};

// At most this much of the door's own output (standard output and error on
// a line that is not its terminal) is kept: the last part.
constexpr std::size_t DOOR_OUTPUT_KEPT = 64 * 1024;

struct DoorChild {
    pid_t pid = -1;                  // also the door's process group
    int output = -1;                 // the read end of the door's standard output and error
    std::string output_text;         // its last DOOR_OUTPUT_KEPT bytes or so
    std::size_t output_left_out = 0; // bytes before them
    bool exited = false;             // it has ended (its process group may live on)
    bool reaped = false;
    int status = 0;      // the exit status, or 128 + the signal that ended it
    std::string failure; // why it could not be started
};

// This process's environment with these variables set (an empty value
// unsets the variable).
std::vector<std::string> door_environment(const Environment& settings);

// The door's command as a board fills it in: {drop} and {node} in args are
// the drop file's and node folder's paths; without {drop} the drop file's
// path comes after args; a line_value comes last as --line=VALUE.
std::vector<std::string> door_arguments(const std::vector<std::string>& command,
                                        const std::filesystem::path& drop_file,
                                        const std::filesystem::path& node_directory,
                                        const std::string& line_value);

// The door in a process group of its own; failure says why it did not
// start (then it has been reaped already).
DoorChild start_door(const DoorStart& start);

// True once the door has ended (status kept); the process is left for
// reap_door, so its group can still be signalled.
bool door_ended(DoorChild& door);
// Sends signal_number to the door's whole process group.
void signal_door(const DoorChild& door, int signal_number);
// Once the door has ended: what is left of its group is killed and the door
// reaped. Blocks until the door has ended.
void reap_door(DoorChild& door);
// Takes what the door wrote on its own output; false when nothing came.
bool read_door_output(DoorChild& door);
// The door's own output as kept, saying how much was left out before it.
std::string door_output_report(const DoorChild& door);

// Pointers into texts, ended by a null pointer, as exec takes them; valid
// while texts is.
std::vector<char*> c_strings(std::vector<std::string>& texts);

} // namespace kestrel
