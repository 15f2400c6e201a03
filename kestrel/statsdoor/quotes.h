// The quote at the foot of the statistics page: one line of quotes.txt,
// picked at random and centred on the 80-column line.
#pragma once

#include <string>

constexpr const char* QUOTES_FILE_NAME = "quotes.txt";

// Seeds the generator from the time of day, fraction included.
void seed_random();

// With L lines, a pick of 2 to L selects line pick - 1 and a pick of 0 or 1
// the last line, so the last line comes up twice as often as each other one.
// An empty file gives an empty quote.
std::string pick_quote();

// (80 - length) / 2, halves to even: 40 for 0 or 1 characters, 0 for 79 to
// 81. Negative from 82 characters on.
int quote_indent(const std::string& quote);

// What the page prints on the quote row: the quote behind its indent, or the
// first 80 characters of one too long to centre, from column 1.
std::string quote_line(const std::string& quote);
