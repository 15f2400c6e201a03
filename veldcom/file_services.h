// Small file and number services the other parts share.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

// -1 when the file exists and holds at least one byte; 0 otherwise. Changes
// nothing.
std::int16_t file_exists(const std::string& name);
// Afterwards no such file exists; a missing one is not an error.
void delete_file(const std::string& name);
// n line ends when n > 1, one otherwise.
void door_newlines(std::int16_t count);
// The signed decimal text: a blank where a minus would stand (" 7", "-7").
std::string signed_number_text(std::int32_t value);
// The decimal text without its sign position: 7 gives "7", -7 gives "7".
std::string int_text(std::int16_t value);
std::string long_text(std::int32_t value);

} // namespace kestrel
