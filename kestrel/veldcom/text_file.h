// Text shown to the caller and the sysop at once: a text or ANSI file, or a
// text typed out one character at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The prompt of a screen file's pause, shown in yellow:
//   More: (C)ontinue, (S)top, (N)on-stop?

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

// A screen file: base_name + ".ans" for a caller with ANSI, base_name +
// ".asc" for one without, else the other of the two that exists (any case
// of the name, as every lookup); empty when neither exists.
std::string screen_file_name(const std::string& base_name);

enum class MorePrompt { off, on };

// Plays the screen file screen_file_name chooses as show_text_file plays a
// file (up to a Ctrl-Z, so an ANSI file's SAUCE record is never shown; the
// local screen drawn as show_text_file draws it). With MorePrompt::on it
// stops after each screenful of the caller's screen (caller_screen_rows, less
// the prompt's row) with the prompt above: C or Enter goes on, S stops, N
// shows the rest without stopping. True when the whole file was shown;
// false when the caller stopped it, or when neither file exists (reported
// as show_text_file reports a missing file).
bool show_screen_file(const std::string& base_name, MorePrompt more = MorePrompt::off);

// door_print of text a character at a time, TYPE_SLOWLY_PAUSE_MS apart.
void type_slowly(std::string_view text);

} // namespace kestrel
