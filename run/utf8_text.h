// UTF-8 as kestrel-run meets it: the keys a caller types on a modern
// terminal, and the text an asciicast must hold.
#pragma once

#include "run/caller_terminal.h"

#include <string>
#include <string_view>

namespace kestrel {

// The keys as the caller's terminal sends them: for a CP437 terminal each
// UTF-8 character as its CP437 byte ('?' when CP437 has none), bytes that are
// not UTF-8 as they are; a UTF-8 terminal's keys unchanged.
std::string keys_for_caller(std::string_view utf8, CallerCharset charset);

// Appends the whole characters of pending + bytes to out, each byte that is
// not UTF-8 as U+FFFD, and keeps a character cut at the end in pending.
void append_whole_utf8(std::string& out, std::string& pending, std::string_view bytes);

} // namespace kestrel
