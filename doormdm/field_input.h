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

} // namespace kestrel
