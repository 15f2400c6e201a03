/*
 * Turns the arguments into a RunOptions, or into an error text saying what is wrong with them. One
 * table holds the flags, which take no value, and another the setters that check and store a
 * value, with the help of name tables and a bounded number reader. parse_run_options walks the
 * arguments up to "--", looks each name up and stops at the first it cannot take. What depends on
 * several options together is settled after the walk, when their order no longer matters, and what
 * follows "--" becomes the door's command.
 */
#include "run/run_options.h"

#include "run/script.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>

namespace kestrel {

// The option names, limits and defaults told here are held again in the tables below and in
// RunOptions, so a change to one needs the other. The header's extern declaration is what makes
// this const visible to other sources.
const char* const RUN_USAGE =
    "Usage: kestrel-run [options] -- DOOR [ARGS...]\n"
    "       kestrel-run --suite DIR [--update]\n"
    "Runs a door as a board would: writes the board's drop file into a node\n"
    "folder, gives the door the caller's line and plays the caller.\n"
    "{drop} in ARGS is the drop file's path ({node} the node folder's);\n"
    "without it the path is appended.\n"
    "\n"
    "The board and its caller:\n"
    "  --board wwiv|door.sys|dorinfo|door32   the drop file (default wwiv)\n"
    "  --node DIR          the node folder (default a scratch folder)\n"
    "  --keep              keep the node folder and the files written there\n"
    "  --user NAME         the caller's name (default \"Caller One\")\n"
    "  --alias NAME        the caller's handle (default the name)\n"
    "  --minutes N         the caller's time left (default 60)\n"
    "  --ansi, --no-ansi   the caller's terminal has ANSI (default) or not (it\n"
    "                      does not answer a cursor position request)\n"
    "  --node-number N     the node (default 1; WWIV_INSTANCE for wwiv)\n"
    "  --networks FILE     NETWORKS.DAT for wwiv (default one with none)\n"
    "The line:\n"
    "  --line pty|socket|telnet|stdio|tcp      (default pty)\n"
    "  --charset cp437|utf-8                   the caller's terminal (default cp437)\n"
    "  --console TTY       the door's sysop console (default none)\n"
    "  --quirks wwiv5|enigma   with --line stdio, the board's relay as it is:\n"
    "                      wwiv5 turns CR LF into CR CR LF, drops what the door\n"
    "                      sends as it ends and eats the byte after a caller's\n"
    "                      two-byte telnet command; enigma turns LF into CR LF\n"
    "The caller (default: you, when standard input is a terminal; Ctrl-] hangs up):\n"
    "  --keys TEXT         type TEXT (escapes \\r \\e \\xNN ...)\n"
    "  --script FILE       steps, one a line (\"@N STEP\" is caller N's):\n"
    "                      wait TEXT, wait \"TEXT\" SECONDS, type TEXT, key NAME,\n"
    "                      sleep SECONDS, expect ROW TEXT, expect-not ROW|any TEXT,\n"
    "                      cursor ROW COL, colour ROW COL[-COL]|\"TEXT\" [blink]\n"
    "                      NAME [on NAME], hold NAME, release NAME, sysop TEXT,\n"
    "                      sysop-key NAME (alt-u ...), expect-sysop ROW TEXT,\n"
    "                      hangup, screen FILE\n"
    "                      TEXT is the rest of the line, or in double quotes\n"
    "                      (then SECONDS may follow), or /PATTERN/ (a regular\n"
    "                      expression); escapes as in --keys\n"
    "  --callers N         N callers at once, each on a node of his own\n"
    "  --timeout S         end the door with SIGHUP after S seconds (at most\n"
    "                      86400)\n"
    "                      (default 60 when scripted, none when interactive)\n"
    "Records:\n"
    "  --screen FILE       the caller's last screen as text\n"
    "  --cast FILE         the call as an asciicast v2 file\n"
    "  --bytes FILE        the bytes the caller received\n"
    "  --screen-colours FILE  the colours of the caller's last screen\n"
    "  --sysop-screen FILE the sysop's last screen (the door gets a console)\n"
    "A suite:\n"
    "  --suite DIR         every DIR/NAME.script (options in its \"#:\" lines),\n"
    "                      its last screen compared with NAME.screen\n"
    "  --update            with --suite: write the expected screens\n"
    "\n"
    "  --version           kestrel-run's version\n"
    "\n"
    "The door runs in kestrel-run's working directory (its own folder, as a\n"
    "board's start-up directory); the drop file is in the node folder.\n"
    "Exit status: the door's when it ended by itself; 124 when --timeout ran\n"
    "out, 125 when a script step failed while the door ran, 126 when the door\n"
    "could not be started or a record not written, 127 when the door was not\n"
    "found, 2 for a bad command line.\n";

namespace {

// The keys view string literals, which last as long as the program. Names must match exactly, case
// included.
const std::map<std::string_view, Board> BOARDS = {{"wwiv", Board::wwiv},
                                                  {"door.sys", Board::door_sys},
                                                  {"dorinfo", Board::dorinfo},
                                                  {"door32", Board::door32}};

const std::map<std::string_view, LineKind> LINES = {{"pty", LineKind::pty},
                                                    {"socket", LineKind::socket},
                                                    {"telnet", LineKind::telnet},
                                                    {"stdio", LineKind::stdio},
                                                    {"tcp", LineKind::tcp}};

// Quirks::none has no name here, so it is had by leaving the option out.
const std::map<std::string_view, Quirks> QUIRKS = {{"wwiv5", Quirks::wwiv5},
                                                   {"enigma", Quirks::enigma}};

const std::map<std::string_view, CallerCharset> CHARSETS = {{"cp437", CallerCharset::cp437},
                                                            {"utf-8", CallerCharset::utf8}};

// The whole text must be a number: "5x" stops at the x and is refused. The empty text needs its
// own test, because strtol leaves end at its closing NUL just as after a good number. A number too
// large for long comes back as the largest long, which the callers' upper bounds refuse. Leading
// blanks and a plus sign are accepted, as strtol accepts them.
std::optional<long> whole_number(const std::string& text, long lowest, long highest)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// An unknown name leaves into as it was and returns false, which the parser reports as a bad
// value.
template <typename Value>
bool choose(const std::map<std::string_view, Value>& choices, const std::string& text, Value& into)
{
    const auto found = choices.find(text);
    if (found == choices.end())
        return false;
    into = found->second;
    return true;
}

using ValueSetter = std::function<bool(RunOptions&, const std::string&)>;

// The path is stored even when empty, but the false then ends the parse with an error.
bool set_path(std::optional<std::filesystem::path>& into, const std::string& text)
{
    into = text;
    return !text.empty();
}

// Each setter returns false for a value it refuses, and the parser words the error from the
// option's name and the value. An option given twice keeps the later value, as each setter
// overwrites its field. A new option with a value needs an entry here and a line in RUN_USAGE.
const std::map<std::string_view, ValueSetter> VALUE_OPTIONS = {
    {"--board", [](RunOptions& o, const std::string& v) { return choose(BOARDS, v, o.board); }},
    {"--line", [](RunOptions& o, const std::string& v) { return choose(LINES, v, o.line); }},
    {"--quirks", [](RunOptions& o, const std::string& v) { return choose(QUIRKS, v, o.quirks); }},
    {"--charset",
     [](RunOptions& o, const std::string& v) { return choose(CHARSETS, v, o.charset); }},
    {"--node", [](RunOptions& o, const std::string& v) { return set_path(o.node_directory, v); }},
    {"--user",
     [](RunOptions& o, const std::string& v) {
         o.caller.user_name = v;
         return !v.empty();
     }},
    {"--alias",
     [](RunOptions& o, const std::string& v) {
         o.caller.alias = v;
         return !v.empty();
     }},
    {"--minutes",
     [](RunOptions& o, const std::string& v) {
         // "40000" is above the bound and gives no number. The 0 stored then is just a filler,
         // since returning false ends the parse.
         const auto minutes = whole_number(v, 0, 32767);
         o.caller.minutes = static_cast<int>(minutes.value_or(0));
         return minutes.has_value();
     }},
    {"--node-number",
     [](RunOptions& o, const std::string& v) {
         const auto node = whole_number(v, 1, 999);
         o.caller.node_number = static_cast<int>(node.value_or(1));
         return node.has_value();
     }},
    {"--networks", [](RunOptions& o, const std::string& v) { return set_path(o.networks, v); }},
    {"--console",
     [](RunOptions& o, const std::string& v) {
         o.console = v;
         return !v.empty();
     }},
    {"--keys",
     [](RunOptions& o, const std::string& v) {
         // Empty text is accepted, unlike for the other text options: main looks at whether --keys
         // was given, so an empty one still makes the call a scripted one. The escapes stay as
         // typed until script_of hands the text to keys_script.
         o.keys = v;
         return true;
     }},
    {"--script", [](RunOptions& o, const std::string& v) { return set_path(o.script, v); }},
    {"--screen", [](RunOptions& o, const std::string& v) { return set_path(o.screen, v); }},
    {"--cast", [](RunOptions& o, const std::string& v) { return set_path(o.cast, v); }},
    {"--bytes", [](RunOptions& o, const std::string& v) { return set_path(o.bytes, v); }},
    {"--screen-colours",
     [](RunOptions& o, const std::string& v) { return set_path(o.screen_colours, v); }},
    {"--sysop-screen",
     [](RunOptions& o, const std::string& v) { return set_path(o.sysop_screen, v); }},
    {"--callers",
     [](RunOptions& o, const std::string& v) {
         const auto callers = whole_number(v, 1, 99);
         o.callers = static_cast<int>(callers.value_or(1));
         return callers.has_value();
     }},
    {"--suite", [](RunOptions& o, const std::string& v) { return set_path(o.suite, v); }},
    {"--timeout",
     [](RunOptions& o, const std::string& v) {
         // A value that seconds_value does not take, and zero or less, are refused here. Without
         // the option timeout stays unset, which differs from any number given.
         o.timeout = seconds_value(v);
         return o.timeout && *o.timeout > 0;
     }},
};

// Kept apart from the value options so that the parser knows not to take the next argument. --ansi
// and --no-ansi write the same field, so the later one wins.
const std::map<std::string_view, std::function<void(RunOptions&)>> FLAG_OPTIONS = {
    {"--keep", [](RunOptions& o) { o.keep = true; }},
    {"--update", [](RunOptions& o) { o.update = true; }},
    {"--ansi", [](RunOptions& o) { o.caller.ansi = true; }},
    {"--no-ansi", [](RunOptions& o) { o.caller.ansi = false; }},
    {"--help", [](RunOptions& o) { o.help = true; }},
    {"--version", [](RunOptions& o) { o.version = true; }},
    {"-h", [](RunOptions& o) { o.help = true; }},
};

} // namespace

// The index i outlives the loop: it ends at the first "--", or at the number of arguments when
// there is none, and the checks below read from it whether a door was named. An error inside the
// loop returns at once, so the settings are then only partly filled and the caller must look at
// error first.
ParsedOptions parse_run_options(const std::vector<std::string>& arguments)
{
    ParsedOptions parsed;
    RunOptions& options = parsed.options;
    bool alias_given = false;
    std::size_t i = 0;
    for (; i < arguments.size() && arguments[i] != "--"; ++i) {
        const std::string& argument = arguments[i];
        const std::size_t equals = argument.find('=');
        // Only the first "=" divides, so "--keys=a=b" gives the name "--keys" and the value "a=b".
        // Without one, find returns npos and substr takes the whole argument.
        const std::string name = argument.substr(0, equals);
        // A flag written with a value, such as "--keep=1", is not taken here and ends below as an
        // unknown option.
        if (const auto flag = FLAG_OPTIONS.find(name);
            flag != FLAG_OPTIONS.end() && equals == std::string::npos) {
            flag->second(options);
            continue;
        }
        const auto option = VALUE_OPTIONS.find(name);
        // A door named without "--" before it ends here too.
        if (option == VALUE_OPTIONS.end()) {
            parsed.error = "unknown option " + argument;
            return parsed;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, even "--" or another option's
            // name. Moving i on keeps the loop from reading it again as an option.
            value = arguments[++i];
        } else {
            parsed.error = name + " needs a value";
            return parsed;
        }
        if (!option->second(options, value)) {
            parsed.error = std::string("bad value for ").append(name).append(": ").append(value);
            return parsed;
        }
        alias_given = alias_given || name == "--alias";
    }
    // Done after the loop because --user may come after other options or not at all. An alias
    // given by the user is kept wherever it stands.
    if (!alias_given)
        options.caller.alias = options.caller.user_name;
    // Help and version need no door, so they leave before the checks that ask for one. A bad
    // option earlier or later on the line has already been reported by the loop.
    if (options.help || options.version)
        return parsed;
    if (options.suite) {
        // i is below the count only when a "--" was met, so even a bare "--" at the end is
        // refused.
        if (i < arguments.size())
            parsed.error = "--suite takes no door: each script names its own";
        return parsed;
    }
    if (options.update) {
        parsed.error = "--update goes with --suite";
        return parsed;
    }
    // The door must follow "--": for "--keep --" i is 1 of 2 arguments and 2 >= 2 reports it
    // missing, while for "-- DOOR" i is 0 and 1 >= 2 lets it pass. Without any "--" i equals the
    // count, which is refused as well.
    if (i + 1 >= arguments.size()) {
        parsed.error = "no door: kestrel-run [options] -- DOOR [ARGS...]";
        return parsed;
    }
    // These three checks do not return, so when several fail the last one's text is reported.
    if (options.keys && options.script)
        parsed.error = "--keys and --script cannot both be given";
    if (options.quirks != Quirks::none && options.line != LineKind::stdio)
        parsed.error = "--quirks are a board's stdio relay's: give --line stdio";
    if (options.sysop_screen && options.console)
        parsed.error = "--sysop-screen plays the console: --console cannot be given with it";
    // Starts one past the "--". A later "--" belongs to the door and is handed on with its
    // arguments.
    options.door_command.assign(arguments.begin() + static_cast<long>(i) + 1, arguments.end());
    return parsed;
}

} // namespace kestrel
