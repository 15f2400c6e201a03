// The reading rules all the drop-file readers share: the existence test and
// the missing-file report, line-by-line reading, and a line's number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kestrel {

// The line's number_value rounded to the field.
std::int16_t line_int16(std::string_view line);
std::int32_t line_int32(std::string_view line);

// Two drop files name one caller: the names equal but for case and the
// blanks around them. A blank name names nobody.
bool same_caller_name(std::string_view name, std::string_view other);

// Reads lines 1 to last_line of the drop file name in the drop-file
// directory, handing each to store with its number. A missing or empty file
// is reported on the local screen, logged as its path + " not found Error!"
// and ends the door; fewer lines than last_line raise the read-past-end
// failure after the earlier lines were stored.
void read_drop_file(const std::string& name, int last_line,
                    const std::function<void(int line_number, const std::string& line)>& store);

} // namespace kestrel
