// Who a caller is to the doors: a name a drop file can hold, and a user
// number that stays the same for that name on that board from call to call.
#pragma once

#include <string>

namespace kestrel {

// The longest name a drop file's name fields hold (WWIV's alias is 30).
constexpr std::size_t CALLER_NAME_LENGTH = 30;

// Printable ASCII only, without / and \ (a name never becomes a path),
// runs of blanks as one, no leading dots or blanks, at most
// CALLER_NAME_LENGTH; empty when nothing is left.
std::string clean_caller_name(const std::string& raw);

// The caller's number on board, from the user file (BOARD TAB NUMBER TAB
// NAME lines, names compared without case); a new caller gets the board's
// next number, appended under a lock. Throws std::runtime_error when the
// file cannot be read or written.
int user_number(const std::string& user_file, const std::string& board, const std::string& name);

} // namespace kestrel
