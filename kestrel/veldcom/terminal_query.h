// The caller's terminal, asked on request: whether it takes ANSI, how many
// rows and columns it has, whether it shows UTF-8. Nothing is asked unless
// the door asks.
#pragma once

#include <cstdint>

namespace kestrel {

// The longest the door waits for each of the terminal's answers.
constexpr int TERMINAL_ANSWER_MS = 1000;

// Asks the caller's terminal and puts what it answered into door.terminal
// (asked on; ansi, rows, columns and utf8 as found, 0 where it did not
// answer): a cursor position request answered means ANSI, and then
// door.ansi_enabled is turned on (never off: a terminal that does not
// answer may still take ANSI); rows and columns come from telnet's window
// size on a telnet line, else from where the cursor stops when sent past the
// bottom right corner; UTF-8 when a character of two UTF-8 bytes moves the
// cursor one column, and the caller gets UTF-8 from then on. When
// KESTREL_CALLER_CHARSET names the charset, that is not asked. The cursor
// is put back and the probe rubbed out; nothing is shown on the sysop's
// screen. Each answer is waited for at most TERMINAL_ANSWER_MS, keeping the
// carrier watch and the limits as every wait does (the sysop's keys act at
// the next wait); keys the caller types meanwhile stay keys, and an answer
// that comes late or cut short never reaches the door as keys. In local
// mode nothing is asked.
void ask_caller_terminal();

// The rows of the caller's screen, for a pause after each screenful: what
// the terminal answered, else what the drop file says, else 24.
int caller_screen_rows();

} // namespace kestrel
