// The "CONS:" device: an ANSI console driver over the local screen model,
// as ANSI.SYS was over the PC screen.
#pragma once

#include <string_view>

namespace kestrel {

// Interprets cursor position and movement, save and restore, erase display
// (2J) and erase line (K), SGR, CR, LF, BS, BEL, TAB and form feed (clear);
// every other byte is drawn as text. A sequence split across writes carries
// over to the next write.
void cons_write(std::string_view bytes);
void cons_reset();

} // namespace kestrel
