// The caller's screen brought back from the local screen's cells, for
// whatever took it over for a while (the chat, a window).
#pragma once

#include "kestrel/platform/internal/screen.h"

#include <string>

namespace kestrel {

// The bytes that paint the cells of rect on the caller's terminal as the
// local screen holds them, each row from its first column, a colour
// sequence wherever the colour changes.
std::string caller_repaint(const ScreenRect& rect);

// The local screen's cursor and colour, for the caller's terminal.
std::string caller_cursor_and_colour();

} // namespace kestrel
