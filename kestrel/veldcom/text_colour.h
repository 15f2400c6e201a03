// Any of the PC's sixteen colours for text, by the same names as for boxes,
// and the colour markup of door_printf and door_print_markup: a colour's
// name between backquotes,
//
//   `yellow`  `bright white on blue`  `blinking bright red on black`  `reset`
//
// a foreground (black, blue, green, cyan, red, magenta, brown, grey, dark
// grey, bright blue, bright green, bright cyan, bright red, bright magenta,
// yellow, white: PC_BLACK ... PC_WHITE; "bright white" is white too), "blinking" before it to
// blink, "on" and a background (the first eight) after it, black when left out; "reset" is grey on
// black, the default. Two backquotes are one backquote of text.
#pragma once

#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/colour_names.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrel {

constexpr char MARKUP_QUOTE = '`';

// The colour of text from here on, on both screens: foreground 0-15
// (PC_BLINK added: blinking), background 0-7. Nothing happens on either
// side without ANSI, as with the colour codes; a colour outside those ranges
// raises 5 (Illegal function call).
void door_set_colour(std::int16_t foreground, std::int16_t background = PC_BLACK);

// text on both sides as door_print shows it, each markup turned into
// door_set_colour. A backquoted text that names no colour is shown as it is.
void door_print_markup(std::string_view text);

// The markup's words: the names of PC_BLACK ... PC_WHITE, lower case.
inline constexpr std::array<std::string_view, 16> PC_COLOUR_NAMES = {
    "black",      "blue",           "green",     "cyan",        "red",          "magenta",
    "brown",      "grey",           "dark grey", "bright blue", "bright green", "bright cyan",
    "bright red", "bright magenta", "yellow",    "white"};

namespace markup_detail {

constexpr bool starts_with_word(std::string_view text, std::string_view word)
{
    return text.substr(0, word.size()) == word &&
           (text.size() == word.size() || text[word.size()] == ' ');
}

constexpr std::string_view after_word(std::string_view text, std::string_view word)
{
    text.remove_prefix(word.size());
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// The colour at the start of text (the longest name that fits: "bright
// red" before "red"), and text after it.
constexpr std::optional<std::int16_t> take_colour(std::string_view& text, std::size_t count)
{
    std::optional<std::int16_t> found;
    std::size_t longest = 0;
    for (std::size_t colour = 0; colour < count; ++colour) {
        const std::string_view name = PC_COLOUR_NAMES[colour];
        if (name.size() > longest && starts_with_word(text, name)) {
            found = static_cast<std::int16_t>(colour);
            longest = name.size();
        }
    }
    if (found) {
        text = after_word(text, PC_COLOUR_NAMES[static_cast<std::size_t>(*found)]);
    } else if (count > PC_WHITE && starts_with_word(text, "bright white")) {
        text = after_word(text, "bright white");
        found = PC_WHITE;
    }
    return found;
}

} // namespace markup_detail

// The colour a markup's text (between its backquotes) names, or nothing.
constexpr std::optional<ColourPair> colour_markup(std::string_view text)
{
    using namespace markup_detail;
    if (text == "reset")
        return DEFAULT_COLOUR_PAIR;
    std::int16_t blink = 0;
    if (starts_with_word(text, "blinking")) {
        blink = PC_BLINK;
        text = after_word(text, "blinking");
    }
    const std::optional<std::int16_t> foreground = take_colour(text, PC_COLOUR_NAMES.size());
    if (!foreground)
        return std::nullopt;
    std::int16_t background = PC_BLACK;
    if (starts_with_word(text, "on")) {
        text = after_word(text, "on");
        const std::optional<std::int16_t> base = take_colour(text, PC_DARK_GREY);
        if (!base)
            return std::nullopt;
        background = *base;
    }
    if (!text.empty())
        return std::nullopt;
    return ColourPair{static_cast<std::int16_t>(*foreground + blink), background};
}

} // namespace kestrel
