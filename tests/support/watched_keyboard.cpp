/*
 * Installing resets the file's shared state; each driver read then counts itself, runs the watcher
 * and takes the next key.
 */
#include "support/watched_keyboard.h"

#include "kestrel/platform/internal/keyboard.h"

#include <cstddef>
#include <utility>

namespace kestrel {

namespace {

std::vector<std::string> typed;
std::function<void()> watcher;
std::size_t next_key = 0;
long reads = 0;
long spare_reads = 0;

std::string read_watched_key()
{
    ++reads;
    // The watcher sees this read already counted but its key not yet taken; an empty function must
    // not be called.
    if (watcher)
        watcher();
    if (next_key < typed.size())
        return typed[next_key++];
    // Spare reads 1 to 120000 return nothing; number 120001 throws.
    if (++spare_reads > WATCHED_KEYBOARD_SPARE_READS)
        throw KeysUsedUp{};
    return "";
}

const KeyboardDriver watched_keyboard_driver = {read_watched_key, [] { return -1; }};

} // namespace

void watched_keyboard_install(std::vector<std::string> keys, std::function<void()> watch)
{
    typed = std::move(keys);
    watcher = std::move(watch);
    next_key = 0;
    reads = 0;
    spare_reads = 0;
    keyboard_install(&watched_keyboard_driver);
}

long watched_keyboard_reads()
{
    return reads;
}

} // namespace kestrel
