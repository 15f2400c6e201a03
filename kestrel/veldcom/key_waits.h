// The waits a door asks for a key in: a key or nothing after a time, one of
// a set of keys, a yes or no. Each keeps what every wait keeps (the carrier,
// the caller's time and idle limits, the sysop's keys) and sleeps while it
// waits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// The next key from either side (as door_inkey gives it), waiting for it.
std::string door_wait_key();
// The same for at most seconds; empty when they pass without a key (at
// once for 0 or less), or when the caller is gone and the trap let the wait
// return.
std::string door_wait_key(int seconds);

// Drops every key typed ahead on either side, so the next wait waits for a
// key typed after it.
void door_clear_keys();

// The key of allowed (as allowed writes it) that key is, upper or lower case
// alike; '\0' for none.
char key_answer(std::string_view allowed, const std::string& key);

// Waits for one of the keys in allowed, upper or lower case alike, and
// answers it as allowed writes it; Enter answers enter_default when it is
// not '\0'. Other keys are ignored. '\0' when the caller is gone and the
// trap let the wait return.
char door_get_answer(std::string_view allowed, char enter_default = '\0');

// Shows question with " (Y/n)? " or " (y/N)? " after it (the capital is
// Enter's answer), takes Y or N, shows "Yes" or "No" and a line end, and
// answers true for yes. When the caller is gone and the trap let the wait
// return, the default.
bool door_yes_no(std::string_view question, bool enter_default);

} // namespace kestrel
