/*
 * Reads drop files line by line and turns their text into numbers. read_drop_file passes each line
 * with its number to the caller's store function, which can use line_int16 and line_int32 for
 * numeric fields. Those go through number_value, which takes the number at the start of the text,
 * and then round_saturated, which fits it to the integer type.
 */
#include "doormdm/drop_file.h"

#include "doormdm/door_context.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "veldcom/error_log.h"
#include "veldcom/file_services.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t skip_digits(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_digit(text[at]))
        ++at;
    return at;
}

bool is_sign(std::string_view text, std::size_t at)
{
    return at < text.size() && (text[at] == '+' || text[at] == '-');
}

// Where an exponent at `at` ends, or `at` itself when there is none: E or D
// with an optional sign must be followed by a digit to count.
std::size_t exponent_end(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return at;
    const char mark = text[at];
    if (mark != 'E' && mark != 'e' && mark != 'D' && mark != 'd')
        return at;
    std::size_t digits = at + 1;
    if (is_sign(text, digits))
        ++digits;
    const std::size_t end = skip_digits(text, digits);
    // Without a digit the mark is not part of the number, so "5E+" is read as 5.
    return end > digits ? end : at;
}

// Decimal conversion independent of whatever locale the process runs in.
double c_locale_value(const std::string& number)
{
    // Created once, on first use, and kept for the life of the process.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(number.c_str(), nullptr, c_locale);
}

// Rounds halves to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3, which is
// odd, so it gives -2.
template <typename Int> Int round_saturated(double value)
{
    if (std::isnan(value))
        return 0;
    double rounded = std::floor(value);
    const double fraction = value - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0))
        rounded += 1.0;
    // Limits are applied before the cast, because converting an out-of-range double to an integer
    // is undefined. As an int16, 40000 becomes 32767.
    if (rounded >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(rounded);
}

} // namespace

// Skips leading spaces and ignores whatever follows the number, so "  12 min" is 12.
double number_value(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    std::size_t at = start;
    if (is_sign(text, at))
        ++at;
    const std::size_t whole_end = skip_digits(text, at);
    std::size_t mantissa_end = whole_end;
    bool has_digits = whole_end > at;
    if (mantissa_end < text.size() && text[mantissa_end] == '.') {
        const std::size_t fraction_end = skip_digits(text, mantissa_end + 1);
        has_digits = has_digits || fraction_end > mantissa_end + 1;
        mantissa_end = fraction_end;
    }
    // A lone sign or point is no number and counts as 0.
    if (!has_digits)
        return 0.0;
    // Only the part recognized above is copied, so strtod_l never sees forms it would accept
    // itself, such as "inf" or the rest of "0x10", which is read as 0.
    std::string number(text.substr(start, exponent_end(text, mantissa_end) - start));
    for (char& c : number) {
        // strtod_l knows only E as a decimal exponent, so "1D3" has to become "1E3" to give 1000.
        if (c == 'D' || c == 'd')
            c = 'E';
    }
    return c_locale_value(number);
}

std::int16_t round_to_int16(double value)
{
    return round_saturated<std::int16_t>(value);
}

std::int32_t round_to_int32(double value)
{
    return round_saturated<std::int32_t>(value);
}

std::int16_t line_int16(std::string_view line)
{
    return round_to_int16(number_value(line));
}

std::int32_t line_int32(std::string_view line)
{
    return round_to_int32(number_value(line));
}

void read_drop_file(const std::string& name, int last_line,
                    const std::function<void(int line_number, const std::string& line)>& store)
{
    // The two are joined as they are, so the directory must bring its own trailing separator.
    const std::string path = door.drop_file_directory + name;
    if (file_exists(path) == 0) {
        // The port is not open yet: the sysop alone sees why the door ends.
        door.error_message = path + " not found Error!";
        screen_write(door.error_message + "\r\n");
        log_error();
    }
    const FileHandle file = file_open_read(path);
    for (int line_number = 1; line_number <= last_line; ++line_number)
        store(line_number, file_read_line(file));
    file_close(file);
}
