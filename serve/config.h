// kestrel-serve's one configuration file (TOML): where it listens, the boards
// that send it callers, the doors it serves and the limits it keeps.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

enum class Protocol { rlogin, telnet };
// Which rlogin user field a board fills with its password; the other holds
// the caller's name.
enum class PasswordField { client, server };
enum class DropFileKind { chain_txt, door_sys, dorinfo1_def, door32_sys };
// The caller's line as the door gets it: the caller's socket handed down
// plain or with telnet on it, or standard input/output through a pty that
// the server relays.
enum class DoorLineKind { socket, telnet, stdio };

struct Listener {
    Protocol protocol = Protocol::rlogin;
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
};

// An allowed address: a network and the length of its prefix in bits.
struct AddressRange {
    std::string text;                  // as configured
    std::vector<std::uint8_t> network; // 4 or 16 bytes
    int prefix_bits = 0;
};

struct BoardSettings {
    std::string name;
    std::string title;    // the board's name in drop files
    std::string sysop;    // the sysop's name in drop files
    std::string password; // empty: none asked (telnet only)
    PasswordField password_field = PasswordField::client;
    std::vector<AddressRange> allow;
    std::string default_door; // code; empty: the first door
};

struct DoorSettings {
    std::string code; // xtrn=CODE, case-insensitive
    std::string name;
    std::string command;
    std::vector<std::string> arguments; // {drop} and {node} filled in
    DropFileKind drop_file = DropFileKind::door32_sys;
    DoorLineKind line = DoorLineKind::socket;
    std::string folder; // the working directory; empty: the node folder
    bool keep_node_folder = false;
    int nodes = 1;
    int minutes = 60;
    int security = 10;
    int rows = 25;
    std::map<std::string, std::string> environment;
};

struct ServerConfig {
    std::string user; // doors (and the server once bound) run as these
    std::string group;
    std::string state_folder = "/var/lib/kestrel-serve";
    int max_connections = 200;
    int max_per_address = 20;
    int login_seconds = 60; // a telnet caller's password, menu and name
    int stop_seconds = 10;  // SIGTERM: how long doors get before SIGKILL
    std::vector<Listener> listeners;
    std::vector<BoardSettings> boards;
    std::vector<DoorSettings> doors;
};

// One error, with the line of the file it is on (0: the file as a whole).
struct ConfigError {
    int line = 0;
    std::string message;
};

struct LoadedConfig {
    std::optional<ServerConfig> config; // only when errors is empty
    std::vector<ConfigError> errors;
};

LoadedConfig load_config(const std::string& path);
LoadedConfig parse_config(const std::string& text, const std::string& source_name);

// "FILE:LINE: message", or "FILE: message" for the file as a whole.
std::string config_error_text(const std::string& path, const ConfigError& error);

const DoorSettings* find_door(const ServerConfig& config, const std::string& code);
bool address_allowed(const BoardSettings& board, const std::vector<std::uint8_t>& address);

} // namespace kestrel
