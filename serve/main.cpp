// kestrel-serve: the door server boards send callers to over rlogin or
// telnet. `kestrel-serve [FILE]` serves, `kestrel-serve --check FILE` only
// reads the configuration and names each mistake with its line.
#include "serve/config.h"
#include "serve/server.h"

#include <cstdio>
#include <string>

namespace {

const char* const DEFAULT_CONFIG = "/etc/kestrel/serve.toml";

const char* const USAGE = R"(Usage: kestrel-serve [FILE]          serve the doors FILE names
       kestrel-serve --check FILE    check FILE and name each mistake with its line
       kestrel-serve --help | --version
FILE is the TOML configuration, /etc/kestrel/serve.toml when none is given.
SIGHUP reloads it without dropping a call; SIGTERM hangs every caller up and
stops once the doors have ended. See kestrel-serve(1).
)";

// Each mistake goes to standard error, but the exit status hangs on whether a configuration came
// back: 1 without one, 0 with one.
int check(const std::string& path)
{
    const kestrel::LoadedConfig loaded = kestrel::load_config(path);
    for (const kestrel::ConfigError& error : loaded.errors)
        std::fprintf(stderr, "%s\n", kestrel::config_error_text(path, error).c_str());
    if (!loaded.config)
        return 1;
    std::printf("%s: no mistakes\n", path.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // With no argument first stays empty, which none of the option tests below match, so the
    // default configuration is served.
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" && argc == 2) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (first == "--version" && argc == 2) {
        std::printf("kestrel-serve %s\n", KESTREL_VERSION);
        return 0;
    }
    if (first == "--check" && argc == 3)
        return check(argv[2]);
    // Options match only with their exact argument count, so --check without a FILE or --help with
    // an extra word ends here with status 2, as an unknown option does, rather than being taken
    // for a file name.
    if (argc > 2 || (!first.empty() && first[0] == '-')) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    return kestrel::run_server(argc == 2 ? first : DEFAULT_CONFIG);
}
