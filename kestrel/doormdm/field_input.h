// The line editor for doors that keep a time limit and a status line: it
// watches the caller's time and keeps the status line current while it waits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// The arguments of line_input, with the same meaning. Ends the door when the
// time runs out while it waits, leaving result unchanged.
void field_input(std::string_view echo, std::string_view prompt, std::string& result,
                 std::int16_t& max_length, std::string& allowed);
// The same with max_length and allowed as inputs only (literals welcome):
// the line or key typed, empty when the editor returned early.
//   std::string answer = field_input("", "Play again (Y/N)?", SINGLE_KEY, "YN");
std::string field_input(std::string_view echo, std::string_view prompt, std::int16_t max_length,
                        std::string_view allowed = "");

} // namespace kestrel
