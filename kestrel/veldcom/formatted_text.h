// Formatted text with colour: {fmt}'s format strings, checked when the door
// compiles, and the colour markup of text_colour.h in them:
//
//   door_printf("`yellow`{}`reset`, you have {} minutes left.", name, minutes);
//   door_printf("`bright white on blue`{:^20}`reset`", title);
//   door_printf("{:>8L} bytes", 1234567); // "1,234,567": no locale, a comma
//
// A wrong format string or an unknown colour name fails to compile. The
// arguments' text is shown as it is: a backquote in a caller's name is a
// backquote, not markup. {fmt} is used header-only and without locales, so a
// door that formats brings in neither the locale nor the stream library.
#pragma once

#ifndef FMT_HEADER_ONLY
#define FMT_HEADER_ONLY
#endif
#ifndef FMT_STATIC_THOUSANDS_SEPARATOR
#define FMT_STATIC_THOUSANDS_SEPARATOR 44 // ','
#endif
#include <fmt/core.h>

#include "kestrel/veldcom/text_colour.h"

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

namespace kestrel {

// Formats and shows as door_print_markup does.
void door_vprintf(fmt::string_view format, fmt::format_args args);

namespace markup_detail {

// Every backquoted text of a format string, outside its replacement
// fields, names a colour or is a doubled backquote; else the throw stops the
// compile, and the compiler's message shows this line.
consteval void check_markup(std::string_view format)
{
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] == '{') {
            at = format[at + 1] == '{' ? at + 1 : format.find('}', at);
            continue;
        }
        if (format[at] != MARKUP_QUOTE)
            continue;
        const std::size_t end = format.find(MARKUP_QUOTE, at + 1);
        if (end == std::string_view::npos ||
            (end > at + 1 && !colour_markup(format.substr(at + 1, end - at - 1))))
            throw "door_printf: the markup names no colour, or a backquote is not closed";
        at = end;
    }
}

// An argument's text with each backquote doubled, so the markup shows it as
// text; padding and precision apply to the text as given.
struct MarkupText {
    std::string_view text;
};

template <typename T> decltype(auto) markup_argument(const T& argument)
{
    if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return MarkupText{std::string_view(argument)};
    else
        return (argument);
}

} // namespace markup_detail

// A format string checked for its arguments and its markup when the door
// compiles.
template <typename... Args> class DoorFormat {
public:
    template <typename Text>
    requires std::convertible_to<const Text&, std::string_view>
    consteval DoorFormat(const Text& text) : format_(text)
    {
        markup_detail::check_markup(std::string_view(text));
    }
    fmt::string_view get() const { return format_; }

private:
    fmt::format_string<Args...> format_;
};

// door_print of the formatted text, its colour markup applied.
template <typename... Args>
void door_printf(DoorFormat<std::type_identity_t<Args>...> format, const Args&... args)
{
    door_vprintf(format.get(), fmt::make_format_args(markup_detail::markup_argument(args)...));
}

// The formatted text alone, markup left in it, for a door's own strings
// (arguments as given: their backquotes are markup once printed).
template <typename... Args>
std::string door_format(DoorFormat<std::type_identity_t<Args>...> format, const Args&... args)
{
    return fmt::vformat(format.get(), fmt::make_format_args(args...));
}

} // namespace kestrel

template <>
struct fmt::formatter<kestrel::markup_detail::MarkupText> : fmt::formatter<std::string_view> {
    auto format(const kestrel::markup_detail::MarkupText& argument,
                fmt::format_context& context) const
    {
        fmt::memory_buffer padded;
        fmt::format_context inner(fmt::appender(padded), context.args(), context.locale());
        fmt::formatter<std::string_view>::format(argument.text, inner);
        auto out = context.out();
        for (const char c : std::string_view(padded.data(), padded.size())) {
            if (c == kestrel::MARKUP_QUOTE)
                *out++ = c;
            *out++ = c;
        }
        return out;
    }
};
