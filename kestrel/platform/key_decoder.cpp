#include "kestrel/platform/internal/key_decoder.h"

#include "kestrel/platform/internal/key_sequences.h"

#include <limits>

namespace kestrel {

namespace {

// A parameter byte no key sequence holds: after a run-away sequence's
// introducer it makes the rest of it parse as a sequence naming no key.
constexpr char RUN_AWAY_MARKER = '<';
constexpr std::size_t INTRODUCER_BYTES = 2;

void let_out_unknown(const KeyPolicy& policy, std::string_view bytes,
                     std::vector<std::string>& keys)
{
    if (!policy.unknown_as_they_came)
        return;
    for (char byte : bytes)
        keys.emplace_back(1, byte);
}

// ESC and a letter held, for a policy with Alt keys: that key, and nothing
// is held any more.
bool let_out_alt_key(KeyDecoder& decoder, const KeyPolicy& policy, std::vector<std::string>& keys)
{
    if (!policy.alt_letters || decoder.held.size() != 2 || decoder.held[0] != KEY_ESC)
        return false;
    const unsigned char scan = alt_letter_scan_code(decoder.held[1]);
    if (scan == 0)
        return false;
    keys.push_back(key_sequence_extended_key(scan));
    decoder.held.clear();
    return true;
}

void let_out_held(KeyDecoder& decoder, const KeyPolicy& policy, std::vector<std::string>& keys)
{
    // ESC O waits for the rest of a cursor key; alone it was Alt-O.
    if (let_out_alt_key(decoder, policy, keys))
        return;
    if (decoder.held == std::string_view(&KEY_ESC, 1))
        keys.emplace_back(1, KEY_ESC);
    else
        let_out_unknown(policy, decoder.held, keys);
    decoder.held.clear();
}

// in_time: the byte and what is held came in one read or within the 50 ms.
void decode_byte(KeyDecoder& decoder, const KeyPolicy& policy, char byte, bool in_time,
                 std::vector<std::string>& keys)
{
    if (decoder.held.empty()) {
        if (byte == KEY_ESC)
            decoder.held.push_back(byte);
        else
            keys.push_back(policy.plain_key(byte));
        return;
    }
    decoder.held.push_back(byte);
    KeySequenceParse parse = key_sequence_parse(decoder.held);
    switch (parse.kind) {
    case KeySequence::incomplete:
        return;
    case KeySequence::complete:
        if (parse.key.empty())
            let_out_unknown(policy, decoder.held, keys);
        else
            keys.push_back(std::move(parse.key));
        decoder.held.clear();
        return;
    case KeySequence::overlong:
        if (policy.unknown_as_they_came) {
            let_out_held(decoder, policy, keys);
            return;
        }
        decoder.held.resize(INTRODUCER_BYTES);
        decoder.held.push_back(RUN_AWAY_MARKER);
        return;
    case KeySequence::not_a_sequence:
        if (in_time && let_out_alt_key(decoder, policy, keys))
            return;
        [[fallthrough]];
    case KeySequence::broken:
        // What was held goes as the policy says; the byte may start a key.
        decoder.held.pop_back();
        let_out_held(decoder, policy, keys);
        decode_byte(decoder, policy, byte, true, keys);
        return;
    }
}

} // namespace

void key_decoder_receive(KeyDecoder& decoder, const KeyPolicy& policy, std::string_view bytes,
                         double arrival, std::vector<std::string>& keys)
{
    if (bytes.empty())
        return;
    // A late read's first byte may have come after the 50 ms: it still ends
    // a key sequence, but an Alt key needs its letter in time (a terminal's
    // Meta sends both in one write), as a late letter is the sysop's own.
    // Bytes one read finds together came within the 50 ms only when the
    // last look that found nothing was as recent: after a busy while they
    // may have been typed apart.
    bool in_time = arrival < key_decoder_deadline(decoder);
    const bool came_together = arrival - decoder.last_quiet_look < ESCAPE_TIMEOUT_SECONDS;
    for (char byte : bytes) {
        decode_byte(decoder, policy, byte, in_time, keys);
        in_time = came_together;
    }
    decoder.last_arrival = arrival;
}

void key_decoder_note_quiet(KeyDecoder& decoder, double at)
{
    decoder.last_quiet_look = at;
}

double key_decoder_deadline(const KeyDecoder& decoder)
{
    if (decoder.held.empty())
        return std::numeric_limits<double>::infinity();
    return decoder.last_arrival + ESCAPE_TIMEOUT_SECONDS;
}

void key_decoder_expire(KeyDecoder& decoder, const KeyPolicy& policy, double now,
                        std::vector<std::string>& keys)
{
    if (now >= key_decoder_deadline(decoder))
        let_out_held(decoder, policy, keys);
}

std::string key_decoder_take_held(KeyDecoder& decoder)
{
    std::string held = std::move(decoder.held);
    decoder.held.clear();
    return held;
}

} // namespace kestrel
