// Text shown to the caller and the sysop at once: a text or ANSI file, or a
// text typed out one character at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// Milliseconds between the characters of type_slowly.
constexpr int TYPE_SLOWLY_PAUSE_MS = 3;

// Plays the file to both screens as written: the caller gets its bytes up
// to the first Ctrl-Z (a lone LF as CR LF), the local screen each line
// (through the local ANSI interpreter, or CONS: with direct_local_output
// off). A line or 32,767 bytes of a longer one at a time, with the keys and
// the carrier looked at between: with space_aborts -1 a blank typed on
// either side stops it; keys typed meanwhile are used up either way. A
// missing or empty file is reported as not found.
void show_text_file(const std::string& name, std::int16_t space_aborts);

// door_print of text a character at a time, TYPE_SLOWLY_PAUSE_MS apart.
void type_slowly(std::string_view text);

} // namespace kestrel
