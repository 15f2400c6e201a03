// kestrel-run [options] -- DOOR [ARGS...]: a door run as a board runs it,
// with the user or a script as its callers; kestrel-run --suite DIR: a
// folder of such scripts.
#include "run/call.h"
#include "run/suite.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include <unistd.h>

using namespace kestrel;

namespace {

constexpr int STATUS_USAGE = 2;

int usage_error(const std::string& error)
{
    std::cerr << "kestrel-run: " << error << "\nTry kestrel-run --help.\n";
    return STATUS_USAGE;
}

// With neither --keys nor --script the script stays empty and without an error, which leaves the
// caller to the terminal or to nobody. A file that cannot be read or parsed is reported through
// script.error, and main ends on it before a door is started.
Script script_of(const RunOptions& options)
{
    if (options.keys)
        return keys_script(*options.keys);
    Script script;
    if (!options.script)
        return script;
    std::ifstream file(*options.script, std::ios::binary);
    if (!file) {
        script.error = "cannot read " + options.script->string();
        return script;
    }
    script = parse_script(std::string(std::istreambuf_iterator<char>(file), {}));
    // The sysop clash can be seen only here, since the option parser does not read the script.
    if (!script.error.empty())
        script.error = options.script->string() + ": " + script.error;
    else if (script.sysop && options.console)
        script.error = options.script->string() +
                       ": its sysop steps play the console: --console cannot be given with them";
    return script;
}

} // namespace

int main(int argc, char** argv)
{
    const ParsedOptions parsed = parse_run_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty())
        return usage_error(parsed.error);
    const RunOptions& options = parsed.options;
    if (options.help) {
        std::cout << RUN_USAGE;
        return 0;
    }
    if (options.version) {
        std::cout << "kestrel-run " KESTREL_VERSION "\n";
        return 0;
    }
    // A suite goes first because it comes without a door command or a script of its own.
    if (options.suite)
        return run_suite(*options.suite, options.update);
    const Script script = script_of(options);
    if (!script.error.empty())
        return usage_error(script.error);
    // Standard input counts only when no script plays the caller: with input piped from a file and
    // no --keys or --script, the call is not interactive.
    const bool interactive = !options.keys && !options.script && isatty(STDIN_FILENO) != 0;
    return run_calls(options, script, interactive);
}
