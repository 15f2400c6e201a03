/*
 * Answers a command line that asks only for the usage or the version, and leaves every other one
 * to the caller. answer_info_request compares the single argument and sends the chosen text
 * through print_to_standard_output, whose 0 or 1 becomes the exit status. An empty optional means
 * that nothing was printed and the door should go on starting.
 */
#include "kestrel/statsdoor/program_info.h"
#include "kestrel/veldcom/door_lifecycle.h"
#include "kestrel/veldcom/internal/door_lifecycle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

using namespace kestrel;

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be private to this source file.
const char* const PROGRAM_VERSION = KESTREL_VERSION;

namespace {

constexpr std::string_view USAGE =
    "Usage: kestrel [DROP-FILE]\n"
    "       kestrel --help | --version\n"
    "\n"
    "A statistics door for WWIV bulletin boards: it shows the caller their record,\n"
    "the board's mail networks and a quote, waits for a key and returns to the board.\n"
    "\n"
    "The drop file is CHAIN.TXT (the default), DOOR.SYS, DORINFO1.DEF or\n"
    "DOOR32.SYS, in any case, by name in the working directory or by path. The\n"
    "page reads WWIV's CHAIN.TXT beside it. A connection rate of 0 runs the door\n"
    "locally, on the sysop's screen only.\n"
    "\n"
    "  --line=LINE             the caller's line, anywhere on the command line: a\n"
    "                          value of KESTREL_LINE; it overrides KESTREL_LINE\n"
    "\n"
    "Environment:\n"
    "  WWIV_INSTANCE           the node on a multi-node board (CHAIN.nnn)\n"
    "  KESTREL_LINE            the caller's line: a device, stdio, fd:N, telnet:N or\n"
    "                          tcp:HOST:PORT (a numeric host the door connects to)\n"
    "  KESTREL_COM<n>          the line behind port n (COM1-COM4: /dev/ttyS0-3)\n"
    "  KESTREL_CONSOLE         the sysop's terminal, or none\n"
    "  KESTREL_CALLER_CHARSET  utf-8 for callers on UTF-8 terminals\n"
    "  KESTREL_IDLE_MINUTES    minutes without a key that end the call (0: never)\n"
    "  KESTREL_SCREEN_DUMP     a file that receives the sysop's screen at the end\n"
    "\n"
    "Files: quotes.txt is read from the working directory, NETWORKS.DAT from the\n"
    "board's data directory (line 18 of CHAIN.TXT); STATDAT.NET and the error log\n"
    "DEBUG.MUL are written in the working directory.\n"
    "\n"
    "The manual page: man kestrel; the sysop guide: share/doc/kestrel/sysop-guide.md\n"
    "under the installation prefix.\n";

std::string version_text()
{
    return std::string("kestrel ") + PROGRAM_VERSION + "\n" + library_banner() + "\n";
}

// A usage nobody could read is a failure, as with any GNU program
// (kestrel --version >/dev/full).
int print_to_standard_output(std::string_view text)
{
    // A short count from fwrite is only remembered here, so that the flush below still runs. The
    // flush matters because stdout may be buffered: a full device can show up there even when
    // fwrite took every byte.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written)
        return 0;
    // Saved first, because the fprintf below may itself change errno.
    const int error = errno;
    std::fprintf(stderr, "kestrel: write error: %s\n", std::strerror(error));
    return 1;
}

} // namespace

std::optional<int> answer_info_request(int argc, char** argv)
{
    // argc counts the program name, so 2 means exactly one argument; with more, even --help is
    // left to the door.
    if (argc != 2)
        return std::nullopt;
    // As a string_view the argument is compared by its characters; comparing the char pointers
    // would compare addresses.
    const std::string_view argument = argv[1];
    if (argument == "--help")
        return print_to_standard_output(USAGE);
    if (argument == "--version")
        return print_to_standard_output(version_text());
    return std::nullopt;
}
