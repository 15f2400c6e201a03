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

constexpr std::array<NamedKey, 23> NAMED_KEYS = {{
    {"backspace", "\x7f"},
    {"enter", "\r"},     {"up", "\x1b[A"},    {"down", "\x1b[B"}, {"right", "\x1b[C"},
    {"left", "\x1b[D"},  {"home", "\x1b[H"},  {"end", "\x1b[F"},  {"del", "\x1b[3~"},
    {"bs", "\b"},        {"esc", "\x1b"},     {"f1", "\x1bOP"},   {"f2", "\x1bOQ"},
    {"f3", "\x1bOR"},    {"f4", "\x1bOS"},    {"f5", "\x1b[15~"}, {"f6", "\x1b[17~"},
    {"f7", "\x1b[18~"},  {"f8", "\x1b[19~"},  {"f9", "\x1b[20~"}, {"f10", "\x1b[21~"},
    {"f11", "\x1b[23~"}, {"f12", "\x1b[24~"},
}};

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
    const std::size_t end = text.find_first_of(" \t");
    if (end == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, end), trimmed(text.substr(end))};
}

std::optional<int> row_value(std::string_view text)
{
    if (text.empty() || text.size() > 2 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
        !std::isdigit(static_cast<unsigned char>(text.back())))
        return std::nullopt;
    const int row = std::atoi(std::string(text).c_str());
    if (row < 1 || row > 25)
        return std::nullopt;
    return row;
}

// A step's TEXT: in double quotes (what follows the closing quote comes
// back in after), or the rest of the line.
struct Argument {
    std::optional<std::string> text;
    std::string_view after;
};

Argument text_argument(std::string_view rest)
{
    if (rest.empty() || rest.front() != '"')
        return {unescape_text(rest), {}};
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] == '\\') {
            ++i;
        } else if (rest[i] == '"') {
            return {unescape_text(rest.substr(1, i - 1)), trimmed(rest.substr(i + 1))};
        }
    }
    return {std::nullopt, {}};
}

// The step of one line, or the reason it is not one.
std::pair<std::optional<Step>, std::string> parse_step(std::string_view line)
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
    if (word == "key") {
        const std::optional<std::string> bytes = key_sequence(rest);
        if (!bytes)
            return {std::nullopt, "no key is named \"" + std::string(rest) + "\""};
        step.text = *bytes;
        return {step, ""};
    }
    if (word == "screen" && !rest.empty()) {
        step.kind = StepKind::screen;
        step.text = rest;
        return {step, ""};
    }
    std::string_view text = rest;
    if (word == "expect") {
        const auto [row_word, after_row] = first_word(rest);
        const std::optional<int> row = row_value(row_word);
        if (!row)
            return {std::nullopt, "expect needs a ROW from 1 to 25"};
        step.kind = StepKind::expect;
        step.row = *row;
        text = after_row;
    } else if (word == "wait") {
        step.kind = StepKind::wait;
        step.seconds = DEFAULT_WAIT_SECONDS;
    } else if (word != "type") {
        return {std::nullopt, "no step is called \"" + std::string(word) + "\""};
    }
    const Argument argument = text_argument(text);
    if (!argument.text || argument.text->empty())
        return {std::nullopt, std::string(word) + " needs a TEXT (a bad escape or quote?)"};
    step.text = *argument.text;
    if (argument.after.empty())
        return {step, ""};
    const std::optional<double> seconds = seconds_value(argument.after);
    if (step.kind == StepKind::wait && !seconds &&
        std::isdigit(static_cast<unsigned char>(argument.after.front())))
        return {std::nullopt, "wait needs SECONDS from 0 to 86400"};
    if (step.kind != StepKind::wait || !seconds)
        return {std::nullopt, "unexpected \"" + std::string(argument.after) + "\" after the TEXT"};
    step.seconds = *seconds;
    return {step, ""};
}

} // namespace

std::optional<double> seconds_value(std::string_view text)
{
    const std::string copy(text);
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
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        if (line.empty() || line.front() == '#')
            continue;
        auto [step, reason] = parse_step(line);
        if (!step) {
            script.error = "line " + std::to_string(line_number) + ": " + reason;
            return script;
        }
        step->line_number = line_number;
        step->source = line;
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
    for (const NamedKey& key : NAMED_KEYS) {
        if (key.name == name)
            return std::string(key.bytes);
    }
    return std::nullopt;
}

} // namespace kestrel
