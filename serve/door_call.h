// A caller's door: the node folder, the drop file and the line the door
// wants, the door started as a board starts it, and all of it taken down
// again when the door ends.
#pragma once

#include "board/board_side.h"
#include "serve/config.h"

#include <optional>
#include <string>

namespace kestrel {

// What the server knows of the caller, beyond the board's settings.
struct CallerIdentity {
    std::string name;
    int user_number = 0;
    bool ansi = true;
    int speed = 38400;
    int rows = 25;
    Protocol protocol = Protocol::rlogin;
};

struct RunningDoor {
    DoorChild child;
    NodeFolder folder;
    int pty = -1; // the server's end of a stdio door's terminal
};

// The node folder for node of door, under the state folder.
std::string node_folder_path(const ServerConfig& config, const DoorSettings& door, int node);

// Starts door for the caller on socket (handed down, or relayed through a
// pty for a stdio door). Throws BoardRefusal or std::runtime_error saying
// why it could not.
RunningDoor start_call_door(const ServerConfig& config, const BoardSettings& board,
                            const DoorSettings& door, const CallerIdentity& caller, int node,
                            int socket);

// Once the door has ended: what is left of it killed and reaped, its pty
// closed and its node folder cleared (a fresh one taken away whole).
void finish_call_door(RunningDoor& running, const DoorSettings& door);

} // namespace kestrel
