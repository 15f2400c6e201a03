// A local keyboard on which keys arrive at set times of the fake clock, for
// waits that must idle until a key comes.
#pragma once

#include <string>
#include <vector>

namespace kestrel {

struct TimedKey {
    double after_seconds; // of the fake monotonic clock, from installation
    std::string key;
};

// Replaces the fake keyboard; keys come out in order, each once its time
// has come.
void timed_keyboard_install(std::vector<TimedKey> keys);

} // namespace kestrel
