// The door's own small ANSI interpreter for the local screen, which does not
// interpret escape sequences itself: colours, cursor moves, save and restore,
// erase line and erase display, with the status line on row 25 kept intact.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrel {

// Writes one line on the local screen, carrying out the sequences it
// recognises, and ends it with a line end.
void local_ansi_print(std::string_view line);

} // namespace kestrel
