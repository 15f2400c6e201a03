/*
 * Gathers a caller's bytes into keys, holding everything from an ESC on until it forms a known
 * sequence, fails to, or times out. The same decoder must see all of a caller's bytes, with times
 * from one clock. Between bytes, the deadline tells how long to wait before calling
 * caller_keys_expire, without which a lone ESC would stay held until the next byte.
 */
#include "kestrel/serial/caller_keys.h"

#include "kestrel/platform/key_sequences.h"

#include <limits>

namespace kestrel {

namespace {

void let_out_as_they_came(const std::string& bytes, std::vector<std::string>& keys)
{
    // Each byte becomes a key of its own, so a one-character string is a raw byte and not a
    // translated key.
    for (char byte : bytes)
        keys.emplace_back(1, byte);
}

void decode_byte(CallerKeyDecoder& decoder, char byte, std::vector<std::string>& keys)
{
    if (decoder.held.empty()) {
        if (byte == KEY_ESC)
            decoder.held.push_back(byte);
        else
            keys.emplace_back(1, byte);
        return;
    }
    const KeySequenceParse parse = key_sequence_parse(decoder.held + byte);
    switch (parse.kind) {
    case KeySequence::incomplete:
        decoder.held.push_back(byte);
        return;
    case KeySequence::complete:
        // A well-formed sequence with no PC key is released whole, its last byte included.
        if (parse.key.empty())
            let_out_as_they_came(decoder.held + byte, keys);
        else
            keys.push_back(parse.key);
        decoder.held.clear();
        return;
    case KeySequence::overlong:
        let_out_as_they_came(decoder.held + byte, keys);
        decoder.held.clear();
        return;
    case KeySequence::not_a_sequence:
    case KeySequence::broken:
        // What was held goes out as it came; the byte may start a key.
        let_out_as_they_came(decoder.held, keys);
        decoder.held.clear();
        // Goes only one level deep, because held is now empty: the byte is either held as a new
        // ESC or let out.
        decode_byte(decoder, byte, keys);
        return;
    }
}

} // namespace

void caller_keys_receive(CallerKeyDecoder& decoder, char byte, double now,
                         std::vector<std::string>& keys)
{
    // A byte that came after the deadline starts afresh.
    caller_keys_expire(decoder, now, keys);
    decode_byte(decoder, byte, keys);
    // Set last, since the expiry check above needs the previous byte's time. Each byte thus
    // restarts the wait for a held sequence.
    decoder.last_byte_time = now;
}

double caller_keys_deadline(const CallerKeyDecoder& decoder)
{
    if (decoder.held.empty())
        return std::numeric_limits<double>::infinity();
    return decoder.last_byte_time + ESCAPE_TIMEOUT_SECONDS;
}

void caller_keys_expire(CallerKeyDecoder& decoder, double now, std::vector<std::string>& keys)
{
    if (now >= caller_keys_deadline(decoder))
        let_out_as_they_came(caller_keys_take_held(decoder), keys);
}

std::string caller_keys_take_held(CallerKeyDecoder& decoder)
{
    std::string held = std::move(decoder.held);
    // A moved-from string has no guaranteed content, and an empty held is what marks that nothing
    // is waiting.
    decoder.held.clear();
    return held;
}

} // namespace kestrel
