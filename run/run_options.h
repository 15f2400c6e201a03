// kestrel-run's command line: kestrel-run [options] -- DOOR [ARGS...]
#pragma once

#include "board/board_side.h"
#include "run/caller_terminal.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

// How the caller's line reaches the door.
enum class LineKind { pty, socket, telnet, stdio, tcp };

// The quirks of a board's own relay between the door and its caller, on
// --line stdio: WWIV 5's STDIO chains and ENiGMA's io: stdio.
enum class Quirks { none, wwiv5, enigma };

struct RunOptions {
    Board board = Board::wwiv;
    LineKind line = LineKind::pty;
    CallerCharset charset = CallerCharset::cp437;
    Quirks quirks = Quirks::none;
    BoardCaller caller;
    std::optional<std::filesystem::path> node_directory;
    bool keep = false;
    std::optional<std::filesystem::path> networks;
    std::optional<std::string> console;
    std::optional<std::string> keys;
    std::optional<std::filesystem::path> script;
    std::optional<std::filesystem::path> screen;
    std::optional<std::filesystem::path> cast;
    std::optional<std::filesystem::path> bytes;
    std::optional<std::filesystem::path> screen_colours;
    std::optional<std::filesystem::path> sysop_screen;
    int callers = 1;
    std::optional<std::filesystem::path> suite; // a folder of scripts
    bool update = false;                        // --suite writes the expected screens
    std::optional<double> timeout;
    bool help = false;
    bool version = false;
    std::vector<std::string> door_command; // DOOR and its ARGS
};

struct ParsedOptions {
    RunOptions options;
    std::string error; // empty when the command line is well formed
};

ParsedOptions parse_run_options(const std::vector<std::string>& arguments);

extern const char* const RUN_USAGE;

} // namespace kestrel
