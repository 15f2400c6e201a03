// Every operation with a write-back form and a form for values: a variable
// reaches the form its author meant whatever its integer type or
// constness, or the call does not compile. The write-back forms take only
// a variable of their own type; the value forms have names of their own.
#include "kestrel/doormdm/field_input.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/line_input.h"
#include "kestrel/veldcom/text_services.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

using namespace kestrel;

namespace {

// Each concept: the call compiles with an argument of type T (a reference
// type for a variable, a plain type for a literal or other value).

template <class T>
concept TimedLineInputWritesBack = requires(T&& max_length)
{
    timed_line_input("*", 60, std::forward<T>(max_length));
};
template <class T>
concept TimedLineTakes = requires(T&& max_length)
{
    {
        timed_line("*", 60, std::forward<T>(max_length))
        } -> std::same_as<std::string>;
};

template <class T>
concept RainbowWritesBack = requires(T&& colour)
{
    door_print_rainbow("text", std::forward<T>(colour), 0);
};
template <class T>
concept RainbowFromTakes = requires(T&& colour)
{
    door_print_rainbow_from("text", std::forward<T>(colour), 0);
};

template <class T>
concept SendCharWritesBack = requires(T&& ch)
{
    remote_send_char(std::forward<T>(ch));
};

template <class T>
concept ProperCaseInPlace = requires(T&& text)
{
    {
        proper_case(std::forward<T>(text))
        } -> std::same_as<void>;
};
template <class T>
concept ProperCasedTakes = requires(T&& text)
{
    {
        proper_cased(std::forward<T>(text))
        } -> std::same_as<std::string>;
};

// The editors' write-back forms take the result, the length and the set;
// the forms for values return the line.
template <class Length, class Allowed>
concept LineInputWritesBack = requires(std::string& result, Length&& length, Allowed&& allowed)
{
    {
        line_input("", "?", result, std::forward<Length>(length), std::forward<Allowed>(allowed))
        } -> std::same_as<void>;
};
template <class Length, class Allowed>
concept LineInputValueForm = requires(Length&& length, Allowed&& allowed)
{
    {
        line_input("", "?", std::forward<Length>(length), std::forward<Allowed>(allowed))
        } -> std::same_as<std::string>;
};
template <class Length, class Allowed>
concept FieldInputWritesBack = requires(std::string& result, Length&& length, Allowed&& allowed)
{
    {
        field_input("", "?", result, std::forward<Length>(length), std::forward<Allowed>(allowed))
        } -> std::same_as<void>;
};
template <class Length, class Allowed>
concept FieldInputValueForm = requires(Length&& length, Allowed&& allowed)
{
    {
        field_input("", "?", std::forward<Length>(length), std::forward<Allowed>(allowed))
        } -> std::same_as<std::string>;
};

// Lengths and colours: a variable of the form's own type, one of another
// integer type, constants of both, and a literal.
static_assert(TimedLineInputWritesBack<std::int16_t&>);
static_assert(!TimedLineInputWritesBack<int&>);
static_assert(!TimedLineInputWritesBack<const std::int16_t&>);
static_assert(!TimedLineInputWritesBack<const int&>);
static_assert(!TimedLineInputWritesBack<int>);
static_assert(TimedLineTakes<std::int16_t&> && TimedLineTakes<int&> &&
              TimedLineTakes<const std::int16_t&> && TimedLineTakes<const int&> &&
              TimedLineTakes<int>);

static_assert(RainbowWritesBack<std::int16_t&>);
static_assert(!RainbowWritesBack<int&>);
static_assert(!RainbowWritesBack<const std::int16_t&>);
static_assert(!RainbowWritesBack<const int&>);
static_assert(!RainbowWritesBack<int>);
static_assert(RainbowFromTakes<std::int16_t&> && RainbowFromTakes<int&> &&
              RainbowFromTakes<const std::int16_t&> && RainbowFromTakes<const int&> &&
              RainbowFromTakes<int>);

// Texts: a variable, a constant one, a temporary, a view and a literal.
static_assert(SendCharWritesBack<std::string&>);
static_assert(!SendCharWritesBack<const std::string&>);
static_assert(!SendCharWritesBack<std::string>);
static_assert(!SendCharWritesBack<std::string_view>);
static_assert(!SendCharWritesBack<const char (&)[3]>);

static_assert(ProperCaseInPlace<std::string&>);
static_assert(!ProperCaseInPlace<const std::string&>);
static_assert(!ProperCaseInPlace<std::string>);
static_assert(!ProperCaseInPlace<std::string_view>);
static_assert(!ProperCaseInPlace<const char (&)[5]>);
static_assert(ProperCasedTakes<std::string&> && ProperCasedTakes<const std::string&> &&
              ProperCasedTakes<std::string> && ProperCasedTakes<std::string_view> &&
              ProperCasedTakes<const char (&)[5]>);

static_assert(LineInputWritesBack<std::int16_t&, std::string&>);
static_assert(!LineInputWritesBack<int&, std::string&>);
static_assert(!LineInputWritesBack<const std::int16_t&, std::string&>);
static_assert(!LineInputWritesBack<std::int16_t&, const std::string&>);
static_assert(!LineInputWritesBack<int, const char (&)[3]>);
static_assert(LineInputValueForm<std::int16_t&, std::string&> &&
              LineInputValueForm<int&, const std::string&> &&
              LineInputValueForm<int, const char (&)[3]>);
static_assert(FieldInputWritesBack<std::int16_t&, std::string&>);
static_assert(!FieldInputWritesBack<int&, std::string&>);
static_assert(!FieldInputWritesBack<const std::int16_t&, std::string&>);
static_assert(!FieldInputWritesBack<std::int16_t&, const std::string&>);
static_assert(!FieldInputWritesBack<int, const char (&)[3]>);
static_assert(FieldInputValueForm<std::int16_t&, std::string&> &&
              FieldInputValueForm<int&, const std::string&> &&
              FieldInputValueForm<int, const char (&)[3]>);

} // namespace
