/*
 * Picks a random line of the quotes file and lays it out for the page. pick_quote reads the file
 * twice, first to count the lines and then to fetch the chosen one, so no more than one line is
 * held at a time. seed_random has to run before it for the seed to affect the pick.
 */
#include "kestrel/statsdoor/quotes.h"

#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/random.h"
#include "kestrel/platform/internal/rounding.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/numbers.h"

#include <cstdint>

using namespace kestrel;

namespace {

// Counts are 64-bit: a file of more than 32767 lines must not wrap them.
std::int64_t count_quote_lines()
{
    const FileHandle quotes = file_open_read(QUOTES_FILE_NAME);
    // Starts at 1, so the result is the number of lines plus one: 5 for a file of four lines.
    std::int64_t line_count = 1;
    while (!file_at_end(quotes)) {
        file_read_line(quotes);
        ++line_count;
    }
    file_close(quotes);
    return line_count;
}

} // namespace

void seed_random()
{
    random_set_seed(clock_time_of_day());
}

std::string pick_quote()
{
    std::int64_t line_count = count_quote_lines();
    const auto pick =
        static_cast<std::int64_t>(round_down(random_uniform() * static_cast<double>(line_count)));
    const FileHandle quotes = file_open_read(QUOTES_FILE_NAME);
    std::string quote;
    line_count = 1;
    while (!file_at_end(quotes)) {
        quote = file_read_line(quotes);
        ++line_count;
        // The count is already 2 after the first line, so a pick of 2 stops there. A pick of 0 or
        // 1 never matches, and the loop ends with the last line in quote.
        if (pick == line_count)
            break;
    }
    file_close(quotes);
    return quote;
}

int quote_indent(const std::string& quote)
{
    // The cast keeps the subtraction signed: 83 characters give -1.5, rounded to -2, where
    // unsigned arithmetic would wrap.
    return round_to_int16((SCREEN_COLUMNS - static_cast<double>(quote.size())) / 2);
}

std::string quote_line(const std::string& quote)
{
    const int indent = quote_indent(quote);
    if (indent < 0)
        return quote.substr(0, SCREEN_COLUMNS);
    return std::string(static_cast<std::size_t>(indent), ' ') + quote;
}
