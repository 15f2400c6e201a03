#include "kestrel/veldcom/internal/keys.h"
#include "kestrel/veldcom/keys.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/failures.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/platform/internal/wait.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/serial/internal/serial_keys.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/internal/output_route.h"
#include "kestrel/veldcom/internal/wait_rules.h"

#include <algorithm>

namespace kestrel {

namespace {

constexpr int FUNCTION_KEYS = 10; // F1-F10
const std::string ALT_C{'\0', static_cast<char>(SCAN_ALT_C)};
constexpr const char* CHAT_WAITS = "CHAT WAITS";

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

// A sysop key of a remote run is acted on where the door waits, and the door
// never sees it; in a local run the sysop is the caller and it is a key.
bool sysop_key_acted(const std::string& key)
{
    WaitRules& rules = door.wait_rules;
    if (key.empty() || rules.sysop_key == nullptr || rules.held || door.local_mode)
        return false;
    // What the key does may wait itself (a hang-up's pauses, a chat): no
    // other sysop key and no limit acts inside it.
    rules.held = FLAG_ON;
    bool acted = false;
    try {
        acted = rules.sysop_key(key);
    } catch (...) {
        rules.held = FLAG_OFF;
        throw;
    }
    rules.held = FLAG_OFF;
    return acted;
}

// A sysop key while the caller's line takes no output acts at once, but the
// chat, which would talk to a caller who reads nothing, waits until he reads
// again and says so.
bool act_while_output_waits(const std::string& key)
{
    if (door.wait_rules.sysop_key == nullptr || door.local_mode)
        return false;
    if (key == ALT_C) {
        // Shown again while it waits.
        if (status_note() != CHAT_WAITS)
            show_status_note(CHAT_WAITS);
        return false;
    }
    return sysop_key_acted(key);
}

} // namespace

bool take_keys_while_output_waits()
{
    // Inside a chat (or an ending) no sysop key acts, but the sysop's ESC
    // ends the chat: its output to a caller who reads nothing gives up.
    if (door.wait_rules.held)
        return keyboard_holds(std::string(1, KEY_ESC));
    keyboard_offer_keys(act_while_output_waits);
    // Alt-U and Alt-D moved the time the wait keeps.
    hand_down_output_limits();
    return false;
}

std::string door_inkey()
{
    end_door_again_if_ended();
    std::string key = keyboard_read_key();
    if (sysop_key_acted(key))
        key.clear();
    if (door.sysop_keys && !key.empty()) {
        door.function_key = function_key_number(key);
        if (door.function_key != 0)
            raise_numbered_error(ERR_FUNCTION_KEY);
    }
    if (key.empty() && output_route().caller == CallerSide::line)
        return remote_read_key();
    if (!key.empty() && door.local_mode)
        note_input(); // the sysop is the caller
    return key;
}

std::string remote_read_key()
{
    if (carrier_check(door.trap_events) == 0)
        return "";
    std::string key = serial_read_key();
    if (!key.empty())
        note_input();
    return key;
}

std::string drain_remote_input()
{
    if (carrier_check(door.trap_events) == 0)
        return "";
    std::string received = serial_take_unread();
    // Terminal answers are read here, so the bytes come undecoded.
    while (serial_data_waiting() != 0) {
        received.push_back(static_cast<char>(serial_read_byte()));
        if (carrier_check(door.trap_events) == 0)
            break;
    }
    if (!received.empty())
        note_input();
    return received;
}

void idle_until(double deadline)
{
    end_door_again_if_ended();
    keep_wait_rules();
    deadline = std::min({deadline, serial_key_deadline(), wait_rules_deadline()});
    wait_idle(wait_pass_ms(deadline));
}

void door_idle(int max_ms)
{
    if (carrier_check(door.trap_events) == 0)
        return;
    // Looking for input hands the driver's pending output to the line; a
    // key already there waits for no one.
    if (serial_key_waiting() ||
        (output_route().caller == CallerSide::line && serial_data_waiting() != 0))
        return;
    idle_until(clock_monotonic() + std::max(max_ms, 0) / 1000.0);
}

void pause_seconds(std::int16_t seconds)
{
    const double deadline = clock_deadline_after(seconds);
    for (;;) {
        if (carrier_check(door.trap_events) == 0)
            return;
        const bool got_key = !door_inkey().empty();
        if (clock_monotonic() >= deadline)
            return;
        if (!got_key)
            idle_until(deadline);
    }
}

} // namespace kestrel
