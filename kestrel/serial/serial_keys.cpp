#include "kestrel/serial/internal/serial_keys.h"

#include "kestrel/platform/internal/clock.h"
#include "kestrel/serial/internal/serial.h"

#include <vector>

namespace kestrel {

namespace {

SerialKeysState caller_keys;

std::string as_it_came(char byte)
{
    return std::string(1, byte);
}

void queue_keys(std::vector<std::string>& keys)
{
    for (std::string& key : keys)
        caller_keys.keys.push_back(std::move(key));
}

// Reads the caller's waiting bytes until one completes a key. A sequence
// begun is held for its 50 ms; only a look that finds nothing more waiting
// lets it out, so bytes that came while the door was busy still join it.
void read_caller_bytes()
{
    std::vector<std::string> keys;
    while (keys.empty()) {
        if (serial_data_waiting() == 0) {
            key_decoder_expire(caller_keys.decoder, CALLER_KEYS, clock_monotonic(), keys);
            break;
        }
        const auto byte = static_cast<char>(serial_read_byte());
        key_decoder_receive(caller_keys.decoder, CALLER_KEYS, std::string_view(&byte, 1),
                            clock_monotonic(), keys);
    }
    queue_keys(keys);
}

} // namespace

// A caller's ESC and letter are the caller's two keys: no Alt key, so the
// caller can never give a sysop key.
const KeyPolicy CALLER_KEYS = {as_it_came, true, false};

std::string serial_read_key()
{
    if (caller_keys.keys.empty())
        read_caller_bytes();
    if (caller_keys.keys.empty())
        return "";
    std::string key = std::move(caller_keys.keys.front());
    caller_keys.keys.pop_front();
    return key;
}

bool serial_key_waiting()
{
    return !caller_keys.keys.empty();
}

double serial_key_deadline()
{
    return key_decoder_deadline(caller_keys.decoder);
}

std::string serial_take_unread()
{
    std::string unread;
    for (const std::string& key : caller_keys.keys)
        unread += key;
    caller_keys.keys.clear();
    unread += key_decoder_take_held(caller_keys.decoder);
    return unread;
}

void serial_keys_reset()
{
    caller_keys = SerialKeysState{};
}

const SerialKeysState& serial_keys_state()
{
    return caller_keys;
}

} // namespace kestrel
