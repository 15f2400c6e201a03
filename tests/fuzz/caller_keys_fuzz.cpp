// The caller's bytes on their way to the door's keys, as a telnet socket of
// a UTF-8 caller takes them: telnet, then UTF-8, then key sequences, in
// pieces of any length with or without 50 ms between them. Without a pause
// the keys must not depend on the cuts; every key is one byte or NUL and a
// scan code a PC key has; the single bytes are the caller's, in order; no
// byte is held for ever.
#include "fuzz/fuzz_support.h"
#include "kestrel/platform/internal/key_decoder.h"
#include "kestrel/platform/internal/key_sequences.h"
#include "kestrel/serial/internal/caller_charset.h"
#include "kestrel/serial/internal/serial_keys.h"
#include "kestrel/serial/internal/telnet.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

using namespace kestrel;

namespace {

using Keys = std::vector<std::string>;

constexpr double PAUSE = 2 * ESCAPE_TIMEOUT_SECONDS;

struct Piece {
    bool after_a_pause;
    std::string bytes;
};

bool is_pc_scan_code(unsigned char scan)
{
    return (scan >= SCAN_F1 && scan < SCAN_F1 + 10) || scan == SCAN_F11 || scan == SCAN_F12 ||
           (scan >= SCAN_HOME && scan <= SCAN_PAGE_UP) || scan == SCAN_LEFT ||
           (scan >= SCAN_RIGHT && scan <= SCAN_DELETE);
}

bool is_key(const std::string& key)
{
    return key.size() == 1 || (key.size() == 2 && key[0] == '\0' &&
                               is_pc_scan_code(static_cast<unsigned char>(key[1])));
}

// The single-byte keys, in order, are a part of what the caller sent.
bool single_bytes_in_order(const Keys& keys, const std::string& sent)
{
    std::size_t at = 0;
    for (const std::string& key : keys) {
        if (key.size() != 1)
            continue;
        at = sent.find(key[0], at);
        if (at == std::string::npos)
            return false;
        ++at;
    }
    return true;
}

// Telnet and UTF-8 as the driver takes a read; the data bytes as they reach
// the key decoder.
std::string driver_data(TelnetState& telnet, Utf8KeyDecoder& utf8, const std::string& bytes)
{
    std::string data;
    std::string replies;
    telnet_receive(telnet, bytes, data, replies);
    std::string cp437;
    caller_charset_decode_keys(utf8, data, cp437);
    return cp437;
}

struct Reception {
    Keys keys;
    std::string data; // what reached the key decoder
    bool held_within_bounds = true;
};

Reception receive(const std::vector<Piece>& pieces, bool with_pauses)
{
    TelnetState telnet;
    Utf8KeyDecoder utf8;
    KeyDecoder decoder;
    Reception reception;
    double now = 0.0;
    for (const Piece& piece : pieces) {
        if (with_pauses && piece.after_a_pause) {
            now += PAUSE;
            key_decoder_expire(decoder, CALLER_KEYS, now, reception.keys);
        }
        const std::string data = driver_data(telnet, utf8, piece.bytes);
        reception.data += data;
        for (char byte : data)
            key_decoder_receive(decoder, CALLER_KEYS, std::string_view(&byte, 1), now,
                                reception.keys);
        reception.held_within_bounds =
            reception.held_within_bounds && decoder.held.size() <= MAX_KEY_SEQUENCE_BYTES;
    }
    key_decoder_expire(decoder, CALLER_KEYS, now + PAUSE, reception.keys);
    reception.held_within_bounds = reception.held_within_bounds && decoder.held.empty();
    return reception;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<Piece> pieces;
    std::string whole;
    while (input.remaining_bytes() > 0) {
        const bool after_a_pause = input.ConsumeBool();
        pieces.push_back({after_a_pause, input.ConsumeRandomLengthString()});
        whole += pieces.back().bytes;
    }
    fuzz_one_input([&] {
        const Reception at_once = receive({{false, whole}}, false);
        const Reception in_pieces = receive(pieces, false);
        fuzz_require(in_pieces.keys == at_once.keys, "the keys do not depend on the cuts");

        const Reception paused = receive(pieces, true);
        for (const Reception* reception : {&at_once, &paused}) {
            for (const std::string& key : reception->keys)
                fuzz_require(is_key(key), "a key is one byte or NUL and a PC scan code");
            fuzz_require(single_bytes_in_order(reception->keys, reception->data),
                         "single bytes are the caller's, in order");
            fuzz_require(reception->keys.size() <= reception->data.size(),
                         "no byte gives more than one key");
            fuzz_require(reception->held_within_bounds, "no byte is held for ever");
        }
        if (at_once.data.find(KEY_ESC) == std::string::npos)
            fuzz_require(at_once.keys.size() == at_once.data.size(),
                         "without ESC every byte is a key as it came");
    });
    return 0;
}
