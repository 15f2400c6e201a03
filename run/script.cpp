/*
 * Turns script text, a line at a time, into the Step records of a Script, with the lookups for
 * escapes, key names, colours and seconds that this needs. parse_script() takes an @N prefix off
 * with addressed() and gives the rest to parse_step(), which picks a helper by the first word. A
 * helper fills the Step it is given and returns a copy of it, or no step and a reason;
 * parse_script() puts the line number before the first such reason and stops. The pieces handed
 * around are string_views into the caller's text, which must outlive the parse, while a Step keeps
 * its own strings.
 */
#include "run/script.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace kestrel {

namespace {

struct NamedKey {
    std::string_view name;
    std::string_view bytes;
};

// The count must match the rows: a spare entry would have an empty name, and key_sequence("")
// would find it. A \x escape in C++ takes in every hex digit after it, so a key whose byte after
// ESC is one of 0-9 or a-f needs its literal split in two.
constexpr std::array<NamedKey, 23> NAMED_KEYS = {{
    {"backspace", "\x7f"}, {"enter", "\r"},     {"up", "\x1b[A"},    {"down", "\x1b[B"},
    {"right", "\x1b[C"},   {"left", "\x1b[D"},  {"home", "\x1b[H"},  {"end", "\x1b[F"},
    {"del", "\x1b[3~"},    {"bs", "\b"},        {"esc", "\x1b"},     {"f1", "\x1bOP"},
    {"f2", "\x1bOQ"},      {"f3", "\x1bOR"},    {"f4", "\x1bOS"},    {"f5", "\x1b[15~"},
    {"f6", "\x1b[17~"},    {"f7", "\x1b[18~"},  {"f8", "\x1b[19~"},  {"f9", "\x1b[20~"},
    {"f10", "\x1b[21~"},   {"f11", "\x1b[23~"}, {"f12", "\x1b[24~"},
}};

// A name's place is its colour number, from 0 for black to 15 for white, so the order is part of
// the meaning. The first eight are the ones colour_check() takes as a background.
constexpr std::array<std::string_view, 16> PC_COLOURS = {
    "black",    "blue",         "green",    "cyan",      "red",        "magenta",
    "brown",    "grey",         "darkgrey", "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",   "white"};

constexpr int LAST_COLUMN = 80;

using Parsed = std::pair<std::optional<Step>, std::string>;

// The casts to unsigned char matter for UTF-8 text: isspace() is undefined for a negative char. A
// carriage return counts as space, so lines ending in CRLF parse like the others.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The first word and the rest after its blanks.
std::pair<std::string_view, std::string_view> first_word(std::string_view text)
{
    // The text must come without leading blanks, or the first word is empty. The rest is trimmed,
    // so it can be passed straight back in for the next word.
    const std::size_t end = text.find_first_of(" \t");
    if (end == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, end), trimmed(text.substr(end))};
}

// Takes plain digits, with no sign or blank. The limit of three digits keeps atoi() far from
// overflow; "080" is 80, while "0080" is refused for its length.
std::optional<int> number_from(std::string_view text, int lowest, int highest)
{
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const int value = std::atoi(std::string(text).c_str());
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

std::optional<int> row_value(std::string_view text)
{
    return number_from(text, 1, 25);
}

// A step's TEXT: /PATTERN/, in double quotes, or the rest of the line; what
// follows the closing / or quote comes back in after.
struct Argument {
    std::optional<std::string> text;
    std::optional<std::regex> pattern;
    std::string_view after;
    std::string error; // a pattern that is not one
};

// Finds the unescaped mark that ends a text whose opening mark is at index 0, hence the start at
// 1. A backslash skips the character after it: in /a\/b/ the slash at 3 is passed over and the
// result is 5.
std::size_t closing(std::string_view rest, char mark)
{
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] == '\\')
            ++i;
        else if (rest[i] == mark)
            return i;
    }
    return std::string_view::npos;
}

// The first character decides the form. A pattern keeps its source as written, since its
// backslashes belong to the regular expression, while quoted and bare texts go through
// unescape_text(). A result with neither text nor error means a missing quote or a bad escape,
// which take_text() reports in its own words.
Argument text_argument(std::string_view rest, bool whole_line_allowed = true)
{
    if (!rest.empty() && rest.front() == '/') {
        const std::size_t end = closing(rest, '/');
        if (end == std::string_view::npos)
            return {std::nullopt, std::nullopt, {}, "a pattern needs its closing /"};
        const std::string source(rest.substr(1, end - 1));
        // The regex constructor throws on a malformed pattern. Caught here, it becomes an ordinary
        // error of the script's line instead of ending the parse with an exception.
        try {
            return {source, std::regex(source, std::regex::ECMAScript),
                    trimmed(rest.substr(end + 1)), ""};
        } catch (const std::regex_error& error) {
            return {
                std::nullopt, std::nullopt, {}, "/" + source + "/ is no pattern: " + error.what()};
        }
    }
    if (!rest.empty() && rest.front() == '"') {
        const std::size_t end = closing(rest, '"');
        if (end == std::string_view::npos)
            return {};
        return {unescape_text(rest.substr(1, end - 1)), std::nullopt, trimmed(rest.substr(end + 1)),
                ""};
    }
    if (!whole_line_allowed)
        return {};
    return {unescape_text(rest), std::nullopt, {}, ""};
}

std::string needs_text(std::string_view word)
{
    return std::string(word) + " needs a TEXT (a bad escape or quote?)";
}

// TEXT into the step; the words after it, or an error.
std::pair<std::string_view, std::string> take_text(Step& step, std::string_view word,
                                                   std::string_view rest, bool whole_line_allowed)
{
    const Argument argument = text_argument(rest, whole_line_allowed);
    if (!argument.error.empty())
        return {{}, argument.error};
    // An empty text is refused, and so is the empty pattern //, because it would be found on every
    // row and check nothing.
    if (!argument.text || argument.text->empty())
        return {{}, needs_text(word)};
    step.text = *argument.text;
    step.pattern = argument.pattern;
    // This view points into rest, not into the local Argument, so it stays valid after the return.
    return {argument.after, ""};
}

std::string unexpected(std::string_view after)
{
    return "unexpected \"" + std::string(after) + "\" after the TEXT";
}

// [blink] NAME [on NAME]
std::optional<ColourCheck> colour_check(std::string_view text)
{
    ColourCheck check;
    auto [word, rest] = first_word(text);
    if (word == "blink") {
        check.blink = true;
        std::tie(word, rest) = first_word(rest);
    }
    // The foreground takes the low four bits and blink is bit 7. "blink lightred" gives 12 | 0x80
    // = 0x8C, with the background flag left false so that the check can tell an unnamed background
    // from black.
    const std::optional<int> foreground = pc_colour_number(word);
    if (!foreground)
        return std::nullopt;
    check.attribute = static_cast<std::uint8_t>(*foreground | (check.blink ? 0x80 : 0));
    if (rest.empty())
        return check;
    const auto [on, background_name] = first_word(rest);
    const std::optional<int> background = pc_colour_number(background_name);
    // A background has three bits, 4 to 6. Number 8 or above, shifted by four, would reach the
    // blink bit, so "on darkgrey" is refused. With blue, "yellow on blue" becomes 14 | 1 << 4 =
    // 0x1E. Words after the background's name stay part of the name and make its lookup fail.
    if (on != "on" || !background || *background > 7)
        return std::nullopt;
    check.background = true;
    check.attribute = static_cast<std::uint8_t>(check.attribute | (*background << 4));
    return check;
}

// colour ROW COLUMN[-COLUMN]|"TEXT"|/PATTERN/ [blink] NAME [on NAME]
Parsed colour_step(Step& step, std::string_view rest)
{
    static const std::string usage =
        "colour needs ROW, COLUMN[-COLUMN] or a quoted TEXT or /PATTERN/, and [blink] a PC "
        "colour [on a PC colour from black to grey]";
    const auto [row_word, after_row] = first_word(rest);
    const std::optional<int> row = row_value(row_word);
    if (!row)
        return {std::nullopt, usage};
    step.row = *row;
    std::string_view colours;
    // A text or pattern has to carry its marks here, because the colour follows on the same line
    // and a bare text would have no visible end. This form leaves column and last_column at 0.
    if (!after_row.empty() && (after_row.front() == '"' || after_row.front() == '/')) {
        auto [after, error] = take_text(step, "colour", after_row, false);
        if (!error.empty())
            return {std::nullopt, error};
        colours = after;
    } else {
        const auto [columns, after] = first_word(after_row);
        const std::size_t dash = columns.find('-');
        // Without a dash, find() gives npos, substr() takes the whole word and last equals first:
        // "5" is columns 5 to 5 and "5-9" is 5 to 9. "5-" leaves an empty second number, which
        // number_from() refuses.
        const auto first = number_from(columns.substr(0, dash), 1, LAST_COLUMN);
        const auto last = dash == std::string_view::npos
                              ? first
                              : number_from(columns.substr(dash + 1), 1, LAST_COLUMN);
        if (!first || !last || *last < *first)
            return {std::nullopt, usage};
        step.column = *first;
        step.last_column = *last;
        colours = after;
    }
    const std::optional<ColourCheck> check = colour_check(colours);
    if (!check)
        return {std::nullopt, usage};
    step.colour = *check;
    step.kind = StepKind::colour;
    return {step, ""};
}

// The name is turned into bytes while parsing, so a key step ends up the same as a type step with
// those bytes, and an unknown name is reported before anything runs.
Parsed key_step(Step& step, std::string_view rest, StepKind kind)
{
    const std::optional<std::string> bytes = key_sequence(rest);
    if (!bytes)
        return {std::nullopt, "no key is named \"" + std::string(rest) + "\""};
    step.kind = kind;
    step.text = *bytes;
    return {step, ""};
}

// A step that names a point: hold NAME, release NAME.
Parsed point_step(Step& step, std::string_view word, std::string_view rest, StepKind kind)
{
    // The rest is already trimmed, so a blank still in it means a second word.
    if (rest.empty() || rest.find_first_of(" \t") != std::string_view::npos)
        return {std::nullopt, std::string(word) + " needs a NAME (one word)"};
    step.kind = kind;
    step.text = rest;
    return {step, ""};
}

// expect ROW TEXT, expect-sysop ROW TEXT, expect-not ROW|any TEXT
Parsed row_step(Step& step, std::string_view word, std::string_view rest, StepKind kind)
{
    const auto [row_word, after_row] = first_word(rest);
    const std::optional<int> row = row_value(row_word);
    // The word any is accepted for expect-not alone and stored as row 0. No numbered row can be
    // mistaken for it, since row_value() starts at 1.
    const bool any = kind == StepKind::expect_not && row_word == "any";
    if (!row && !any)
        return {std::nullopt, std::string(word) + (kind == StepKind::expect_not
                                                       ? " needs a ROW from 1 to 25 or any"
                                                       : " needs a ROW from 1 to 25")};
    step.kind = kind;
    step.row = row.value_or(0);
    const auto [after, error] = take_text(step, word, after_row, true);
    if (!error.empty())
        return {std::nullopt, error};
    if (!after.empty())
        return {std::nullopt, unexpected(after)};
    return {step, ""};
}

// SECONDS can be given only after a quoted text or a pattern. Without marks the whole line is the
// text: wait Name 5 looks for "Name 5" for the default time, while wait "Name" 5 looks for "Name"
// for five seconds.
Parsed wait_step(Step& step, std::string_view rest)
{
    step.kind = StepKind::wait;
    step.seconds = DEFAULT_WAIT_SECONDS;
    const auto [after, error] = take_text(step, "wait", rest, true);
    if (!error.empty())
        return {std::nullopt, error};
    if (after.empty())
        return {step, ""};
    const std::optional<double> seconds = seconds_value(after);
    // The digit chooses the message: 90000 was meant as a time and is out of range, whereas a word
    // such as soon is reported as unexpected.
    if (!seconds && std::isdigit(static_cast<unsigned char>(after.front())))
        return {std::nullopt, "wait needs SECONDS from 0 to 86400"};
    if (!seconds)
        return {std::nullopt, unexpected(after)};
    step.seconds = *seconds;
    return {step, ""};
}

// Refuses a pattern, because it describes text to recognise and gives no definite bytes to send.
Parsed typed_step(Step& step, std::string_view word, std::string_view rest, StepKind kind)
{
    step.kind = kind;
    const auto [after, error] = take_text(step, word, rest, true);
    if (!error.empty() || step.pattern)
        return {std::nullopt, error.empty() ? needs_text(word) : error};
    if (!after.empty())
        return {std::nullopt, unexpected(after)};
    return {step, ""};
}

// The step of one line, or the reason it is not one.
Parsed parse_step(std::string_view line)
{
    const auto [word, rest] = first_word(line);
    Step step;
    if (word == "hangup" && rest.empty()) {
        step.kind = StepKind::hangup;
        return {step, ""};
    }
    if (word == "sleep") {
        const std::optional<double> seconds = seconds_value(rest);
        if (!seconds)
            return {std::nullopt, "sleep needs SECONDS (0 to 86400)"};
        step.kind = StepKind::sleep;
        step.seconds = *seconds;
        return {step, ""};
    }
    if (word == "key")
        return key_step(step, rest, StepKind::type);
    if (word == "sysop-key")
        return key_step(step, rest, StepKind::sysop_type);
    if (word == "screen" && !rest.empty()) {
        // The file's name is the rest of the line as it stands, blanks and backslashes included;
        // no quotes or escapes are read.
        step.kind = StepKind::screen;
        step.text = rest;
        return {step, ""};
    }
    if (word == "cursor") {
        const auto [row_word, column_word] = first_word(rest);
        const std::optional<int> row = row_value(row_word);
        const std::optional<int> column = number_from(column_word, 1, LAST_COLUMN);
        if (!row || !column)
            return {std::nullopt, "cursor needs a ROW from 1 to 25 and a COLUMN from 1 to 80"};
        step.kind = StepKind::cursor;
        step.row = *row;
        step.column = *column;
        return {step, ""};
    }
    if (word == "colour")
        return colour_step(step, rest);
    if (word == "hold")
        return point_step(step, word, rest, StepKind::hold);
    if (word == "release")
        return point_step(step, word, rest, StepKind::release);
    if (word == "expect")
        return row_step(step, word, rest, StepKind::expect);
    if (word == "expect-not")
        return row_step(step, word, rest, StepKind::expect_not);
    if (word == "expect-sysop")
        return row_step(step, word, rest, StepKind::expect_sysop);
    if (word == "wait")
        return wait_step(step, rest);
    if (word == "type")
        return typed_step(step, word, rest, StepKind::type);
    if (word == "sysop")
        return typed_step(step, word, rest, StepKind::sysop_type);
    return {std::nullopt, "no step is called \"" + std::string(word) + "\""};
}

// "@N STEP": N and the step's text; 0 for a step without it.
std::pair<int, std::string_view> addressed(std::string_view line, std::string& error)
{
    if (line.front() != '@')
        return {0, line};
    const auto [word, rest] = first_word(line);
    const std::optional<int> caller = number_from(word.substr(1), 1, 99);
    if (!caller || rest.empty())
        error = "@N names a caller from 1 to 99 before a step";
    return {caller.value_or(0), rest};
}

// Words as a shell splits them, double quotes kept together, without
// expansions.
std::optional<std::vector<std::string>> header_words(std::string_view text)
{
    std::vector<std::string> words;
    text = trimmed(text);
    while (!text.empty()) {
        if (text.front() == '"') {
            const std::size_t end = closing(text, '"');
            if (end == std::string_view::npos)
                return std::nullopt;
            const std::optional<std::string> word = unescape_text(text.substr(1, end - 1));
            if (!word)
                return std::nullopt;
            words.push_back(*word);
            text = trimmed(text.substr(end + 1));
            continue;
        }
        const auto [word, rest] = first_word(text);
        words.emplace_back(word);
        text = rest;
    }
    return words;
}

} // namespace

bool row_matches(const Match& match, const std::string& row)
{
    // Both forms may match anywhere in the row. A pattern that must cover the whole row needs ^
    // and $.
    if (match.pattern)
        return std::regex_search(row, *match.pattern);
    return row.find(match.text) != std::string::npos;
}

// A pattern's text is still its source, so the slashes are enough. A plain text was unescaped, so
// its quotes and backslashes get their backslash back; other control bytes are passed on as they
// are.
std::string match_shown(const Match& match)
{
    if (match.pattern)
        return "/" + match.text + "/";
    std::string shown = "\"";
    for (char c : match.text) {
        if (c == '"' || c == '\\')
            shown.push_back('\\');
        shown.push_back(c);
    }
    return shown + "\"";
}

std::optional<double> seconds_value(std::string_view text)
{
    const std::string copy(text);
    // The allowed characters shut out inf, nan and 0x forms, which strtod() would accept. It may
    // still stop early, as at the second sign of "1-2", so the end pointer is checked too. "1e3"
    // is a valid 1000.
    if (copy.empty() || copy.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(copy.c_str(), &end);
    if (*end != '\0' || !(seconds >= 0 && seconds <= MOST_SECONDS))
        return std::nullopt;
    return seconds;
}

Script parse_script(std::string_view text)
{
    Script script;
    int line_number = 0;
    bool in_header = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        const std::string where = "line " + std::to_string(line_number) + ": ";
        // Option lines count until the first step; blank lines and ordinary comments between them
        // do not end the header. After a step, a line starting with #: is a plain comment. Several
        // option lines add up in order.
        if (in_header && line.substr(0, 2) == "#:") {
            const auto words = header_words(line.substr(2));
            if (!words) {
                script.error = where + "the options need their closing quote";
                return script;
            }
            script.header_options.insert(script.header_options.end(), words->begin(), words->end());
            continue;
        }
        in_header = in_header && (line.empty() || line.front() == '#');
        if (line.empty() || line.front() == '#')
            continue;
        std::string error;
        const auto [caller, step_text] = addressed(line, error);
        if (!error.empty()) {
            script.error = where + error;
            return script;
        }
        auto [step, reason] = parse_step(step_text);
        if (!step) {
            script.error = where + reason;
            return script;
        }
        step->caller = caller;
        // The number counts every line, skipped ones included, so it agrees with what an editor
        // shows.
        step->line_number = line_number;
        step->source = line;
        // Starts from 1, so a script without @N has one caller; one whose highest is @3 has three,
        // even if @2 is not named.
        script.callers = std::max(script.callers, caller);
        script.sysop = script.sysop || step->kind == StepKind::sysop_type ||
                       step->kind == StepKind::expect_sysop;
        script.steps.push_back(*step);
    }
    return script;
}

Script keys_script(std::string_view keys)
{
    Script script;
    const std::optional<std::string> bytes = unescape_text(keys);
    if (!bytes) {
        script.error = "a bad escape in --keys";
        return script;
    }
    // The kind and caller keep their defaults, type and 0. The text is not trimmed, so blanks at
    // either end are sent as well.
    Step step;
    step.text = *bytes;
    step.line_number = 1;
    step.source = "--keys " + std::string(keys);
    script.steps.push_back(step);
    return script;
}

std::optional<std::string> unescape_text(std::string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes.push_back(text[i]);
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case 'r':
            bytes.push_back('\r');
            break;
        case 'n':
            bytes.push_back('\n');
            break;
        case 't':
            bytes.push_back('\t');
            break;
        case 'e':
            bytes.push_back('\x1b');
            break;
        case '\\':
        case '"':
            bytes.push_back(text[i]);
            break;
        case 'x': {
            const std::string digits(text.substr(i + 1, 2));
            // Exactly two digits are taken: \x414 is the byte 41 followed by the character 4, and
            // \x4 at the end is refused. The substr() cannot throw, as i + 1 is at most the size.
            if (digits.size() != 2 || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
                !std::isxdigit(static_cast<unsigned char>(digits[1])))
                return std::nullopt;
            bytes.push_back(static_cast<char>(std::strtol(digits.c_str(), nullptr, 16)));
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<std::string> key_sequence(std::string_view name)
{
    // The sysop's Meta: ESC and the letter in one write.
    if (name.size() == 5 && name.substr(0, 4) == "alt-" &&
        std::islower(static_cast<unsigned char>(name[4])))
        return std::string("\x1b") + name[4];
    for (const NamedKey& key : NAMED_KEYS) {
        if (key.name == name)
            return std::string(key.bytes);
    }
    return std::nullopt;
}

std::optional<int> pc_colour_number(std::string_view name)
{
    for (std::size_t colour = 0; colour < PC_COLOURS.size(); ++colour) {
        if (PC_COLOURS[colour] == name)
            return static_cast<int>(colour);
    }
    return std::nullopt;
}

std::string pc_colour_name(int colour)
{
    // The mask keeps the index from 0 to 15, so at() does not throw, and it drops background and
    // blink: 0x1E gives yellow. For a background's name, shift the attribute right by four first.
    return std::string(PC_COLOURS.at(static_cast<std::size_t>(colour & 0x0F)));
}

} // namespace kestrel
