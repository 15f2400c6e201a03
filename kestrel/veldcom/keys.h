// Keys from both sides, merged into one stream that never waits.
#pragma once

#include "kestrel/platform/scan_codes.h"

#include <cstdint>
#include <limits>
#include <string>

namespace kestrel {

// Numbered error: F1-F10 on the sysop's keyboard with sysop_keys on
// (function_key says which).
constexpr int ERR_FUNCTION_KEY = 253;

// The two-character keys door_inkey gives, NUL and the PC's scan code,
// whichever terminal either side types them on: door_inkey() == KEY_UP.
inline const std::string KEY_UP{'\0', static_cast<char>(SCAN_UP)};
inline const std::string KEY_DOWN{'\0', static_cast<char>(SCAN_DOWN)};
inline const std::string KEY_LEFT{'\0', static_cast<char>(SCAN_LEFT)};
inline const std::string KEY_RIGHT{'\0', static_cast<char>(SCAN_RIGHT)};
inline const std::string KEY_HOME{'\0', static_cast<char>(SCAN_HOME)};
inline const std::string KEY_END{'\0', static_cast<char>(SCAN_END)};
inline const std::string KEY_PAGE_UP{'\0', static_cast<char>(SCAN_PAGE_UP)};
inline const std::string KEY_PAGE_DOWN{'\0', static_cast<char>(SCAN_PAGE_DOWN)};
inline const std::string KEY_INSERT{'\0', static_cast<char>(SCAN_INSERT)};
inline const std::string KEY_DELETE{'\0', static_cast<char>(SCAN_DELETE)};
inline const std::string KEY_F1{'\0', static_cast<char>(SCAN_F1)};
inline const std::string KEY_F2{'\0', static_cast<char>(SCAN_F1 + 1)};
inline const std::string KEY_F3{'\0', static_cast<char>(SCAN_F1 + 2)};
inline const std::string KEY_F4{'\0', static_cast<char>(SCAN_F1 + 3)};
inline const std::string KEY_F5{'\0', static_cast<char>(SCAN_F1 + 4)};
inline const std::string KEY_F6{'\0', static_cast<char>(SCAN_F1 + 5)};
inline const std::string KEY_F7{'\0', static_cast<char>(SCAN_F1 + 6)};
inline const std::string KEY_F8{'\0', static_cast<char>(SCAN_F1 + 7)};
inline const std::string KEY_F9{'\0', static_cast<char>(SCAN_F1 + 8)};
inline const std::string KEY_F10{'\0', static_cast<char>(SCAN_F1 + 9)};
inline const std::string KEY_F11{'\0', static_cast<char>(SCAN_F11)};
inline const std::string KEY_F12{'\0', static_cast<char>(SCAN_F12)};

// The local keyboard first; the caller's line only when the sysop typed
// nothing. Empty, one character, or NUL + scan code for an extended key.
// A caller's function and cursor keys arrive as the same two-character keys
// as the sysop's, so a door must not take them for sysop commands: only the
// local keyboard's F1-F10 raise error 253 under sysop_keys.
std::string door_inkey();
// The caller's next key: a whole cursor, function or editing key sequence
// as NUL + scan code (the sysop's code for that key), any other byte as it
// came. A sequence begun is held until it ends or 50 ms pass without a byte.
std::string remote_read_key();
// Everything the caller has sent so far, bytes as they came.
std::string drain_remote_input();

// The sleeping wait for a door's own key loop, between two door_inkey calls
// that found nothing: hands pending output to the line, then blocks until a
// key from either side, a hang-up, a signal or max_ms, in the same pass as
// the library's own waits. A lost carrier or a request to end ends the door
// as carrier_check does, a passed limit as in every wait.
void door_idle(int max_ms);

// Waits n seconds watching the carrier, reading and dropping keys.
void pause_seconds(std::int16_t seconds);

} // namespace kestrel
