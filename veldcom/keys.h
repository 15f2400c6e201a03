// Keys from both sides, merged into one stream that never waits.
#pragma once

#include <cstdint>
#include <string>

constexpr int ERR_FUNCTION_KEY = 253;

// The local keyboard first; the caller's line only when the sysop typed
// nothing. Empty, one character, or NUL + scan code for a local extended key.
std::string door_inkey();
std::string remote_read_key();
std::string drain_remote_input();

// Waits n seconds watching the carrier, reading and dropping keys.
void pause_seconds(std::int16_t seconds);
