// kestrel-run's script: the caller's steps, one a line, as --script FILE
// and --keys TEXT give them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

enum class StepKind { wait, type, sleep, expect, hangup, screen };

struct Step {
    StepKind kind = StepKind::type;
    // type: the bytes to send; wait, expect: the text looked for on the
    // screen (UTF-8); screen: the file.
    std::string text;
    double seconds = 0; // wait: the time it may take; sleep: the pause
    int row = 0;        // expect
    int line_number = 0;
    std::string source; // the script line, for the report of a failed step
};

constexpr double DEFAULT_WAIT_SECONDS = 10;
// The longest a wait, a sleep or --timeout may be: a day.
constexpr double MOST_SECONDS = 86400;

// SECONDS as a script or --timeout gives them: a number from 0 to
// MOST_SECONDS (no inf, nan or hexadecimal), or nothing.
std::optional<double> seconds_value(std::string_view text);

struct Script {
    std::vector<Step> steps;
    std::string error; // empty when the script is well formed
};

// A script file's text: blank lines and lines starting with # are skipped.
Script parse_script(std::string_view text);

// --keys TEXT: one type step.
Script keys_script(std::string_view keys);

// \r \n \t \e \\ \" and \xNN as the bytes they name; nullopt for an unknown
// or cut escape.
std::optional<std::string> unescape_text(std::string_view text);

// The bytes a VT100/xterm terminal sends for a key (enter, up, down, left,
// right, home, end, del, bs (^H), backspace (DEL, as a telnet client's
// Backspace key sends it), esc, f1-f12); nullopt for another name.
std::optional<std::string> key_sequence(std::string_view name);

} // namespace kestrel
