// A local keyboard for tests of the editors: it types its keys one per read
// and calls a watcher before every read, so a test can look at the screen at
// each poll of a wait. A wait that outlasts its keys by far throws KeysUsedUp
// instead of hanging the test.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kestrel {

struct KeysUsedUp {};

// Empty reads allowed once the keys are used up (600 s of 5 ms passes).
constexpr long WATCHED_KEYBOARD_SPARE_READS = 120000;

void watched_keyboard_install(std::vector<std::string> keys, std::function<void()> watch = nullptr);
// Reads so far, empty ones included.
long watched_keyboard_reads();

} // namespace kestrel
