// kestrel-run's script: the callers' steps, one a line, as --script FILE
// and --keys TEXT give them.
#pragma once

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

enum class StepKind {
    wait,         // wait TEXT [SECONDS]: TEXT on some row
    type,         // type TEXT, key NAME: the caller's keys
    sleep,        // sleep SECONDS
    expect,       // expect ROW TEXT
    expect_not,   // expect-not ROW|any TEXT
    cursor,       // cursor ROW COLUMN
    colour,       // colour ROW COLUMN[-COLUMN]|TEXT [blink] NAME [on NAME]
    hangup,       // hangup
    screen,       // screen FILE
    hold,         // hold NAME: until a caller has passed release NAME
    release,      // release NAME
    sysop_type,   // sysop TEXT, sysop-key NAME: keys on the sysop's keyboard
    expect_sysop, // expect-sysop ROW TEXT: on the sysop's screen
};

// What a step looks for on a row: a plain text (UTF-8), or with pattern a
// regular expression (ECMAScript) written /LIKE THIS/.
struct Match {
    std::string text;
    std::optional<std::regex> pattern;
};

bool row_matches(const Match& match, const std::string& row);
// As the script wrote it, for a report: "TEXT" or /PATTERN/.
std::string match_shown(const Match& match);

// A PC attribute to check: the foreground always, the background and blink
// when the step names them.
struct ColourCheck {
    std::uint8_t attribute = 0x07;
    bool background = false;
    bool blink = false;
};

struct Step {
    StepKind kind = StepKind::type;
    // type, sysop_type: the bytes to send; wait, expect, expect_not,
    // expect_sysop, colour by text: match.text; screen: the file; hold,
    // release: the point's name.
    std::string text;
    std::optional<std::regex> pattern; // with text, a pattern's source
    double seconds = 0;                // wait: the time it may take; sleep: the pause
    int row = 0;                       // 0 for expect-not any
    int column = 0;                    // cursor, colour by columns
    int last_column = 0;
    ColourCheck colour;
    int caller = 0; // from 1; 0 for every caller
    int line_number = 0;
    std::string source; // the script line, for the report of a failed step

    Match match() const { return {text, pattern}; }
};

constexpr double DEFAULT_WAIT_SECONDS = 10;
// The longest a wait, a sleep or --timeout may be: a day.
constexpr double MOST_SECONDS = 86400;

// SECONDS as a script or --timeout gives them: a number from 0 to
// MOST_SECONDS (no inf, nan or hexadecimal), or nothing.
std::optional<double> seconds_value(std::string_view text);

struct Script {
    std::vector<Step> steps;
    // "#: OPTIONS" lines at its top: kestrel-run's options for the script
    // (in a suite), split into words as a shell would without expansions.
    std::vector<std::string> header_options;
    int callers = 1;    // the most a step names (@N)
    bool sysop = false; // a step on the sysop's side
    std::string error;  // empty when the script is well formed
};

// A script file's text: blank lines and lines starting with # are skipped;
// "@N STEP" is caller N's step, a step without it every caller's.
Script parse_script(std::string_view text);

// --keys TEXT: one type step.
Script keys_script(std::string_view keys);

// \r \n \t \e \\ \" and \xNN as the bytes they name; nullopt for an unknown
// or cut escape.
std::optional<std::string> unescape_text(std::string_view text);

// The bytes a VT100/xterm terminal sends for a key (enter, up, down, left,
// right, home, end, del, bs (^H), backspace (DEL, as a telnet client's
// Backspace key sends it), esc, f1-f12, and alt-LETTER as ESC and the
// letter); nullopt for another name.
std::optional<std::string> key_sequence(std::string_view name);

// The 16 PC colours by name (black, blue, green, cyan, red, magenta, brown,
// grey, darkgrey, lightblue, lightgreen, lightcyan, lightred, lightmagenta,
// yellow, white), as the attribute's colour number.
std::optional<int> pc_colour_number(std::string_view name);
std::string pc_colour_name(int colour);

} // namespace kestrel
