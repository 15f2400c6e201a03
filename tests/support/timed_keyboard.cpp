/*
 * Holds one queue of keys, an index into it and a start time, which the driver's read function
 * checks against the fake clock.
 */
#include "support/timed_keyboard.h"

#include "kestrel/platform/internal/keyboard.h"
#include "support/fakes.h"

#include <cstddef>
#include <utility>

namespace kestrel {

namespace {

std::vector<TimedKey> pending;
std::size_t next_key = 0;
double installed_at = 0.0;

std::string read_timed_key()
{
    // Only the front key's time is checked, so a late key holds back those behind it.
    if (next_key == pending.size() ||
        fake_clock().monotonic < installed_at + pending[next_key].after_seconds)
        return "";
    return pending[next_key++].key;
}

const KeyboardDriver timed_keyboard_driver = {read_timed_key, [] { return -1; }};

} // namespace

void timed_keyboard_install(std::vector<TimedKey> keys)
{
    pending = std::move(keys);
    next_key = 0;
    installed_at = fake_clock().monotonic;
    keyboard_install(&timed_keyboard_driver);
}

} // namespace kestrel
