// kestrel-run [options] -- DOOR [ARGS...]: a door run as a board runs it,
// with the user or a script as its caller.
#include "run/call.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>

#include <unistd.h>

using namespace kestrel;

namespace {

constexpr int STATUS_USAGE = 2;
constexpr int STATUS_NOT_FOUND = 127;

int usage_error(const std::string& error)
{
    std::cerr << "kestrel-run: " << error << "\nTry kestrel-run --help.\n";
    return STATUS_USAGE;
}

// A board with no networks still has the file; --networks gives one with some.
std::string networks_dat(const RunOptions& options)
{
    if (!options.networks)
        return {};
    std::ifstream file(*options.networks, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + options.networks->string());
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// What the board sets, and no leftover of the user's own that would say
// otherwise.
Environment board_environment(const RunOptions& options, const CallerLine& line)
{
    return {{"KESTREL_LINE", line.value},
            {"KESTREL_CONSOLE", options.console.value_or("none")},
            {"KESTREL_CALLER_CHARSET", options.charset == CallerCharset::utf8 ? "utf-8" : ""},
            {"WWIV_INSTANCE",
             options.board == Board::wwiv ? std::to_string(options.caller.node_number) : ""}};
}

Script script_of(const RunOptions& options)
{
    if (options.keys)
        return keys_script(*options.keys);
    if (!options.script)
        return {};
    std::ifstream file(*options.script, std::ios::binary);
    if (!file)
        return {{}, "cannot read " + options.script->string()};
    Script script = parse_script(std::string(std::istreambuf_iterator<char>(file), {}));
    if (!script.error.empty())
        script.error = options.script->string() + ": " + script.error;
    return script;
}

int run(const RunOptions& options, const Script& script)
{
    CallerLine line;
    NodeFolder node;
    Recordings recordings;
    try {
        open_recordings(recordings, options.bytes, options.cast,
                        "kestrel-run " + options.door_command[0]);
        open_caller_line(options.line, line);
        node = open_node_folder(options.node_directory);
        write_board_files(node, options.board, options.caller, line.door32,
                          networks_dat(options));
    } catch (const std::exception& failure) {
        std::cerr << "kestrel-run: " << failure.what() << "\n";
        clear_node_folder(node);
        return STATUS_CANNOT_EXECUTE;
    }
    // The line is named last, as boards that fill in only arguments name it,
    // so that no door opens a serial port of the machine.
    DoorChild door = start_door(
        {door_arguments(options.door_command, node.drop_file, node.directory, line.value),
         door_environment(board_environment(options, line)), std::nullopt, door_end_of(line)});
    int status = STATUS_NOT_FOUND;
    if (door.failure.empty()) {
        const bool interactive = !options.keys && !options.script && isatty(STDIN_FILENO) != 0;
        status = play_call(options, line, door, recordings, script, interactive);
    } else {
        std::cerr << "kestrel-run: cannot run " << door.failure << "\n";
    }
    if (!options.keep)
        clear_node_folder(node);
    if (options.keep)
        std::cerr << "kestrel-run: the node folder is kept: " << node.directory.string() << "\n";
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const ParsedOptions parsed = parse_run_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty())
        return usage_error(parsed.error);
    if (parsed.options.help) {
        std::cout << RUN_USAGE;
        return 0;
    }
    if (parsed.options.version) {
        std::cout << "kestrel-run " KESTREL_VERSION "\n";
        return 0;
    }
    const Script script = script_of(parsed.options);
    if (!script.error.empty())
        return usage_error(script.error);
    return run(parsed.options, script);
}
