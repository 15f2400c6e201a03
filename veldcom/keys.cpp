/*
 * Merges the local keyboard and the caller's line into key reads that return empty instead of
 * waiting; pause_seconds polls them until its deadline. The line is read only after the carrier
 * check passes.
 */
#include "veldcom/keys.h"

#include "doormdm/door_context.h"
#include "platform/clock.h"
#include "platform/failures.h"
#include "platform/keyboard.h"
#include "serial/serial.h"
#include "veldcom/port.h"

namespace {

constexpr int FUNCTION_KEYS = 10; // F1-F10

// 1-10 for F1-F10 (NUL and scan code 59-68), 0 for any other key.
std::int16_t function_key_number(const std::string& key)
{
    if (key.size() != 2 || key[0] != '\0')
        return 0;
    int scan = static_cast<unsigned char>(key[1]);
    if (scan < SCAN_F1 || scan >= SCAN_F1 + FUNCTION_KEYS)
        return 0;
    return static_cast<std::int16_t>(scan - SCAN_F1 + 1);
}

} // namespace

std::string door_inkey()
{
    std::string key = keyboard_read_key();
    if (door.sysop_keys && !key.empty()) {
        // Stored before the raise, so a handler can tell which key it was; any other local key
        // resets it to 0.
        door.function_key = function_key_number(key);
        if (door.function_key != 0)
            raise_numbered_error(ERR_FUNCTION_KEY);
    }
    if (!door.local_mode && key.empty())
        return remote_read_key();
    return key;
}

std::string remote_read_key()
{
    if (carrier_check(door.trap_events) == 0)
        return "";
    if (serial_data_waiting() == 0)
        return "";
    return std::string(1, static_cast<char>(serial_read_byte()));
}

std::string drain_remote_input()
{
    std::string received;
    // A NUL byte arrives as a one-character string, not an empty one, so it does not end the loop.
    for (std::string key = remote_read_key(); !key.empty(); key = remote_read_key())
        received += key;
    return received;
}

void pause_seconds(std::int16_t seconds)
{
    const double deadline = clock_deadline_after(seconds);
    for (;;) {
        if (carrier_check(door.trap_events) == 0)
            return;
        // Read before the deadline test, so even a pause of 0 seconds drops a waiting key.
        const bool got_key = !door_inkey().empty();
        if (clock_monotonic() >= deadline)
            return;
        // Sleeps only when nothing came, so a run of keys is dropped without delay.
        if (!got_key)
            clock_idle(WAIT_PASS_MS);
    }
}
