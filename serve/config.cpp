/*
 * Turns the TOML text of the server's configuration into a ServerConfig, or into a list of errors
 * with their lines, and answers two lookups on the result: a door by its code and an address
 * against a board's list. parse_config parses the text, hands each section to its reader, and runs
 * the checks across sections only once the readers have found nothing wrong. A bad value does not
 * stop the readers: they add to one shared error list, so a single run can report several
 * mistakes. A configuration is given out only when that list is empty, so half-read values never
 * leave here.
 */
#include "serve/config.h"

#include <arpa/inet.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <toml++/toml.h>

namespace kestrel {

namespace {

using Errors = std::vector<ConfigError>;

int line_of(const toml::node& node)
{
    return static_cast<int>(node.source().begin.line);
}

void add_error(Errors& errors, const toml::node& node, const std::string& message)
{
    errors.push_back({line_of(node), message});
}

// A table's keys, each read by the handler its name chooses; any other key
// is an error, so a misspelt setting is never silently ignored.
using KeyHandlers = std::map<std::string, std::function<void(const toml::node&)>>;

// Handlers run only for keys present in the table, so a setting left out keeps its struct's
// default, and a required one has to be tested for after this returns. The handlers may capture
// their reader's locals by reference because they are called here, while the reader still waits.
void read_table(const toml::table& table, const std::string& where, const KeyHandlers& handlers,
                Errors& errors)
{
    for (auto&& [key, value] : table) {
        const auto handler = handlers.find(std::string(key.str()));
        if (handler == handlers.end()) {
            errors.push_back({static_cast<int>(key.source().begin.line),
                              "unknown setting \"" + std::string(key.str()) + "\" in " + where});
            continue;
        }
        handler->second(value);
    }
}

void read_text(const toml::node& node, const std::string& name, std::string& into, Errors& errors)
{
    if (const auto* text = node.as_string())
        into = text->get();
    else
        add_error(errors, node, name + " must be a text in quotes");
}

void read_number(const toml::node& node, const std::string& name, int low, int high, int& into,
                 Errors& errors)
{
    const auto* number = node.as_integer();
    // The range is tested on the 64-bit value before the cast, so a port of 4294967297 is refused
    // instead of wrapping to 1. A quoted "60" or a 60.0 is no integer to toml++ and gets the same
    // error; into then keeps its value.
    if (number == nullptr || number->get() < low || number->get() > high) {
        add_error(errors, node,
                  name + " must be a whole number from " + std::to_string(low) + " to " +
                      std::to_string(high));
        return;
    }
    into = static_cast<int>(number->get());
}

template <typename Choice>
void read_choice(const toml::node& node, const std::string& name,
                 const std::vector<std::pair<std::string, Choice>>& choices, Choice& into,
                 Errors& errors)
{
    // Stays empty for a value that is not a text. No choice name in use is empty, so such a value
    // runs through the whole list and ends in the same error as a misspelt one, with all the names
    // collected on the way: "rlogin", "telnet".
    std::string text;
    std::string names;
    if (const auto* value = node.as_string())
        text = value->get();
    for (const auto& [choice_name, choice] : choices) {
        if (text == choice_name) {
            into = choice;
            return;
        }
        names += (names.empty() ? "\"" : ", \"") + choice_name + "\"";
    }
    add_error(errors, node, name + " must be one of " + names);
}

void read_texts(const toml::node& node, const std::string& name, std::vector<std::string>& into,
                Errors& errors)
{
    const auto* array = node.as_array();
    if (array == nullptr) {
        add_error(errors, node, name + " must be a list of texts, [\"...\", ...]");
        return;
    }
    into.clear();
    for (const toml::node& element : *array) {
        std::string text;
        read_text(element, name + "'s items", text, errors);
        into.push_back(text);
    }
}

// Names that become file and folder names: letters, digits, - and _.
bool is_plain_name(const std::string& text, std::size_t longest)
{
    // A dot or a slash does not get through, so a door's code can be joined into a path as one
    // component, as node_folder_path does. The lambda takes unsigned char because isalnum is
    // undefined for the negative values a plain char can have.
    return !text.empty() && text.size() <= longest &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isalnum(c) != 0 || c == '-' || c == '_';
           });
}

std::optional<AddressRange> address_range(const std::string& text)
{
    AddressRange range;
    range.text = text;
    const std::size_t slash = text.find('/');
    const std::string address = text.substr(0, slash);
    std::uint8_t bytes[16];
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1)
        range.network.assign(bytes, bytes + 4);
    else if (inet_pton(AF_INET6, address.c_str(), bytes) == 1)
        range.network.assign(bytes, bytes + 16);
    else
        return std::nullopt;
    const int all_bits = static_cast<int>(range.network.size()) * 8;
    range.prefix_bits = all_bits;
    if (slash != std::string::npos) {
        const std::string bits = text.substr(slash + 1);
        // At most three characters, all digits, keep std::stoi from throwing on overflow or on
        // text that is no number. The bound of all_bits then turns down /33 for IPv4 and /129 for
        // IPv6, which would send address_allowed past the end of network.
        if (bits.empty() || bits.size() > 3 ||
            !std::all_of(bits.begin(), bits.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        range.prefix_bits = std::stoi(bits);
        if (range.prefix_bits > all_bits)
            return std::nullopt;
    }
    return range;
}

bool is_listen_address(const std::string& text)
{
    std::uint8_t bytes[16];
    return inet_pton(AF_INET, text.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

void read_server(const toml::table& table, ServerConfig& config, Errors& errors)
{
    read_table(
        table, "[server]",
        {{"user", [&](const toml::node& n) { read_text(n, "user", config.user, errors); }},
         {"group", [&](const toml::node& n) { read_text(n, "group", config.group, errors); }},
         {"state_folder",
          [&](const toml::node& n) {
              read_text(n, "state_folder", config.state_folder, errors);
              if (!config.state_folder.empty() && config.state_folder[0] != '/')
                  add_error(errors, n, "state_folder must be an absolute path");
          }},
         {"max_connections",
          [&](const toml::node& n) {
              read_number(n, "max_connections", 1, 10000, config.max_connections, errors);
          }},
         {"max_per_address",
          [&](const toml::node& n) {
              read_number(n, "max_per_address", 1, 10000, config.max_per_address, errors);
          }},
         {"login_seconds",
          [&](const toml::node& n) {
              read_number(n, "login_seconds", 5, 600, config.login_seconds, errors);
          }},
         {"stop_seconds",
          [&](const toml::node& n) {
              read_number(n, "stop_seconds", 0, 600, config.stop_seconds, errors);
          }}},
        errors);
}

void read_listener(const toml::table& table, ServerConfig& config, Errors& errors)
{
    Listener listener;
    bool has_port = false;
    read_table(
        table, "[[listen]]",
        {{"protocol",
          [&](const toml::node& n) {
              read_choice<Protocol>(n, "protocol",
                                    {{"rlogin", Protocol::rlogin}, {"telnet", Protocol::telnet}},
                                    listener.protocol, errors);
          }},
         {"address",
          [&](const toml::node& n) {
              read_text(n, "address", listener.address, errors);
              if (!is_listen_address(listener.address))
                  add_error(errors, n,
                            "address must be a numeric IPv4 or IPv6 address (127.0.0.1, ::1)");
          }},
         {"port",
          [&](const toml::node& n) {
              // A bad number leaves this at 0, yet has_port becomes true, so the user sees the
              // range error alone and not a second one about a missing port. The upper limit of
              // 65535 makes the cast lossless.
              int port = 0;
              read_number(n, "port", 1, 65535, port, errors);
              listener.port = static_cast<std::uint16_t>(port);
              has_port = true;
          }}},
        errors);
    if (!has_port)
        add_error(errors, table, "[[listen]] needs a port");
    config.listeners.push_back(listener);
}

void read_board(const toml::table& table, ServerConfig& config, Errors& errors)
{
    BoardSettings board;
    // Without an allow setting the list holds just this machine's loopback addresses. Both
    // literals parse, so the optionals can be dereferenced untested.
    board.allow = {*address_range("127.0.0.1"), *address_range("::1")};
    read_table(
        table, "[[board]]",
        {{"name",
          [&](const toml::node& n) {
              read_text(n, "name", board.name, errors);
              if (!is_plain_name(board.name, 32))
                  add_error(errors, n, "a board's name must be 1 to 32 letters, digits, - or _");
          }},
         {"title", [&](const toml::node& n) { read_text(n, "title", board.title, errors); }},
         {"sysop", [&](const toml::node& n) { read_text(n, "sysop", board.sysop, errors); }},
         {"password",
          [&](const toml::node& n) { read_text(n, "password", board.password, errors); }},
         {"password_field",
          [&](const toml::node& n) {
              read_choice<PasswordField>(
                  n, "password_field",
                  {{"client", PasswordField::client}, {"server", PasswordField::server}},
                  board.password_field, errors);
          }},
         {"allow",
          [&](const toml::node& n) {
              std::vector<std::string> texts;
              read_texts(n, "allow", texts, errors);
              board.allow.clear();
              for (const std::string& text : texts) {
                  if (const auto range = address_range(text))
                      board.allow.push_back(*range);
                  else
                      add_error(errors, n,
                                "\"" + text +
                                    "\" in allow is not an address or network (127.0.0.1, "
                                    "10.0.0.0/8, ::1)");
              }
          }},
         {"default_door",
          [&](const toml::node& n) { read_text(n, "default_door", board.default_door, errors); }}},
        errors);
    if (board.name.empty())
        add_error(errors, table, "[[board]] needs a name");
    if (board.title.empty())
        board.title = board.name;
    if (board.sysop.empty())
        board.sysop = "Sysop";
    // Each table adds exactly one board, in file order. check_whole relies on that when it uses an
    // index into boards to find the line in the [[board]] array; the same goes for doors.
    config.boards.push_back(board);
}

void read_door(const toml::table& table, ServerConfig& config, Errors& errors)
{
    DoorSettings door;
    read_table(
        table, "[[door]]",
        {{"code",
          [&](const toml::node& n) {
              read_text(n, "code", door.code, errors);
              if (!is_plain_name(door.code, 16))
                  add_error(errors, n, "a door's code must be 1 to 16 letters, digits, - or _");
          }},
         {"name", [&](const toml::node& n) { read_text(n, "name", door.name, errors); }},
         {"command",
          [&](const toml::node& n) {
              read_text(n, "command", door.command, errors);
              // The test is for the leading slash alone; nothing here looks whether the program
              // exists.
              if (door.command.empty() || door.command[0] != '/')
                  add_error(errors, n, "command must be the door program's absolute path");
          }},
         {"arguments",
          [&](const toml::node& n) { read_texts(n, "arguments", door.arguments, errors); }},
         {"drop_file",
          [&](const toml::node& n) {
              read_choice<DropFileKind>(n, "drop_file",
                                        {{"chain.txt", DropFileKind::chain_txt},
                                         {"door.sys", DropFileKind::door_sys},
                                         {"dorinfo1.def", DropFileKind::dorinfo1_def},
                                         {"door32.sys", DropFileKind::door32_sys}},
                                        door.drop_file, errors);
          }},
         {"line",
          [&](const toml::node& n) {
              read_choice<DoorLineKind>(n, "line",
                                        {{"socket", DoorLineKind::socket},
                                         {"telnet", DoorLineKind::telnet},
                                         {"stdio", DoorLineKind::stdio}},
                                        door.line, errors);
          }},
         {"folder",
          [&](const toml::node& n) {
              read_text(n, "folder", door.folder, errors);
              if (!door.folder.empty() && door.folder[0] != '/')
                  add_error(errors, n, "folder must be an absolute path");
          }},
         {"node_folder",
          [&](const toml::node& n) {
              // The words stand for keep_node_folder's false and true. start_call_door removes a
              // fresh folder before the call and finish_call_door removes it again afterwards,
              // while a kept one stays and is only passed to clear_node_folder.
              read_choice<bool>(n, "node_folder", {{"fresh", false}, {"kept", true}},
                                door.keep_node_folder, errors);
          }},
         {"nodes",
          [&](const toml::node& n) { read_number(n, "nodes", 1, 250, door.nodes, errors); }},
         {"minutes",
          [&](const toml::node& n) { read_number(n, "minutes", 1, 1440, door.minutes, errors); }},
         {"security",
          [&](const toml::node& n) { read_number(n, "security", 0, 255, door.security, errors); }},
         {"rows", [&](const toml::node& n) { read_number(n, "rows", 10, 100, door.rows, errors); }},
         {"environment",
          [&](const toml::node& n) {
              const auto* variables = n.as_table();
              if (variables == nullptr) {
                  add_error(errors, n, "environment must be a table of NAME = \"value\"");
                  return;
              }
              for (auto&& [name, value] : *variables)
                  read_text(value, "environment." + std::string(name.str()),
                            door.environment[std::string(name.str())], errors);
          }}},
        errors);
    if (door.code.empty())
        add_error(errors, table, "[[door]] needs a code");
    if (door.command.empty())
        add_error(errors, table, "[[door]] needs a command");
    if (door.name.empty())
        door.name = door.code;
    config.doors.push_back(door);
}

// What needs the whole file: names given twice, doors that are not there.
void check_whole(const toml::table& root, const ServerConfig& config, Errors& errors)
{
    // The line of a setting of the index-th table of an array.
    const auto line_of_item = [&](const char* array, std::size_t index, const char* key) {
        // No pointer is tested here, so the key must be one that was given. The readers see to
        // that: an empty code or name is already an error, which keeps check_whole from running,
        // and default_door is asked for only when it is not empty.
        const toml::node* node = root.get(array)->as_array()->get(index);
        return line_of(*node->as_table()->get(key));
    };
    // systemd announces sockets it has opened itself through LISTEN_FDS, so a configuration
    // without [[listen]] is valid then. Only the variable's presence counts here, not its value.
    if (config.listeners.empty() && std::getenv("LISTEN_FDS") == nullptr)
        errors.push_back({0, "no [[listen]] and no sockets from systemd: nothing to listen on"});
    if (config.doors.empty())
        errors.push_back({0, "no [[door]]: nothing to serve"});
    if (config.boards.empty())
        errors.push_back({0, "no [[board]]: no board may send callers"});
    for (std::size_t i = 0; i < config.doors.size(); ++i) {
        // j stops short of i, so each pair is compared once and the error falls on the later
        // table's line. Case is ignored because find_door ignores it: of chess and CHESS it would
        // only ever return the first.
        for (std::size_t j = 0; j < i; ++j) {
            if (strcasecmp(config.doors[i].code.c_str(), config.doors[j].code.c_str()) == 0)
                errors.push_back({line_of_item("door", i, "code"),
                                  "door code \"" + config.doors[i].code + "\" is used twice"});
        }
    }
    for (std::size_t i = 0; i < config.boards.size(); ++i) {
        const BoardSettings& board = config.boards[i];
        for (std::size_t j = 0; j < i; ++j) {
            if (board.name == config.boards[j].name)
                errors.push_back({line_of_item("board", i, "name"),
                                  "board name \"" + board.name + "\" is used twice"});
        }
        if (!board.default_door.empty() && find_door(config, board.default_door) == nullptr)
            errors.push_back({line_of_item("board", i, "default_door"),
                              "default_door \"" + board.default_door + "\" is no door's code"});
    }
}

template <typename Reader>
void read_array_of_tables(const toml::table& root, const char* name, ServerConfig& config,
                          Errors& errors, Reader reader)
{
    // A missing array is no error here; check_whole decides whether one is needed. A [door] in
    // single brackets is a plain table, so as_array gives null and the message asks for [[door]].
    // Past the test below each element is a table, and as_table needs no check.
    const toml::node* node = root.get(name);
    if (node == nullptr)
        return;
    const auto* array = node->as_array();
    if (array == nullptr || !array->is_array_of_tables()) {
        add_error(errors, *node,
                  std::string("write each ") + name + " as a [[" + name + "]] table");
        return;
    }
    for (const toml::node& element : *array)
        reader(*element.as_table(), config, errors);
}

} // namespace

LoadedConfig parse_config(const std::string& text, const std::string& source_name)
{
    LoadedConfig loaded;
    toml::table root;
    try {
        root = toml::parse(text, source_name);
    } catch (const toml::parse_error& error) {
        loaded.errors.push_back(
            {static_cast<int>(error.source().begin.line), std::string(error.description())});
        return loaded;
    }
    ServerConfig config;
    Errors& errors = loaded.errors;
    for (auto&& [key, value] : root) {
        const std::string name(key.str());
        if (name == "server") {
            if (const auto* table = value.as_table())
                read_server(*table, config, errors);
            else
                add_error(errors, value, "server must be a [server] table");
        } else if (name != "listen" && name != "board" && name != "door") {
            // listen, board and door are let through because the calls after the loop read them. A
            // new section needs its name in the condition above as well, or it is reported as
            // unknown.
            errors.push_back(
                {static_cast<int>(key.source().begin.line), "unknown setting \"" + name + "\""});
        }
    }
    read_array_of_tables(root, "listen", config, errors, read_listener);
    read_array_of_tables(root, "board", config, errors, read_board);
    read_array_of_tables(root, "door", config, errors, read_door);
    if (errors.empty())
        check_whole(root, config, errors);
    std::stable_sort(errors.begin(), errors.end(),
                     [](const ConfigError& a, const ConfigError& b) { return a.line < b.line; });
    if (errors.empty())
        loaded.config = std::move(config);
    return loaded;
}

LoadedConfig load_config(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (!file || !(text << file.rdbuf())) {
        LoadedConfig loaded;
        loaded.errors.push_back({0, "cannot be read: " + std::string(std::strerror(errno))});
        return loaded;
    }
    return parse_config(text.str(), path);
}

std::string config_error_text(const std::string& path, const ConfigError& error)
{
    if (error.line == 0)
        return path + ": " + error.message;
    return path + ":" + std::to_string(error.line) + ": " + error.message;
}

// The pointer leads into config.doors, so it holds only while config lives and its doors are
// neither added to nor removed. Null means that no door has the code.
const DoorSettings* find_door(const ServerConfig& config, const std::string& code)
{
    for (const DoorSettings& door : config.doors) {
        if (strcasecmp(door.code.c_str(), code.c_str()) == 0)
            return &door;
    }
    return nullptr;
}

// address holds the bytes highest first, 4 for IPv4 or 16 for IPv6. A range of the other length is
// passed over, which also keeps the index below inside both arrays. One matching range is enough,
// and a board with none refuses everyone.
bool address_allowed(const BoardSettings& board, const std::vector<std::uint8_t>& address)
{
    for (const AddressRange& range : board.allow) {
        if (range.network.size() != address.size())
            continue;
        int bits = range.prefix_bits;
        std::size_t i = 0;
        for (; bits >= 8; bits -= 8, ++i) {
            if (range.network[i] != address[i])
                break;
        }
        // Eight or more bits left mean that the loop broke off at a differing byte; running to its
        // end leaves 0 to 7.
        if (bits >= 8)
            continue;
        const auto mask = static_cast<std::uint8_t>(0xFF00 >> bits);
        // The test for 0 comes first because a full prefix, /32 or /128, leaves i one past the
        // last byte, which must not be read. It also lets /0 match at once.
        if (bits == 0 || (range.network[i] & mask) == (address[i] & mask))
            return true;
    }
    return false;
}

} // namespace kestrel
