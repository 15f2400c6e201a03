// The sysop terminal's bytes turned into PC keys, arriving in reads of any
// length with or without the ESC time-out (and a look that found nothing)
// between them. Every key is one character, or NUL and a scan code; no
// sequence is held for ever.
#include "fuzz/fuzz_support.h"
#include "kestrel/platform/internal/keyboard.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace kestrel;

namespace {

bool is_pc_key(const std::string& key)
{
    return key.size() == 1 || (key.size() == 2 && key[0] == '\0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    fuzz_one_input([&] {
        KeyDecoder translator;
        double now = 0.0;
        while (input.remaining_bytes() > 0) {
            std::vector<std::string> keys;
            if (input.ConsumeBool()) {
                now += ESCAPE_TIMEOUT_SECONDS;
                key_decoder_expire(translator, SYSOP_KEYS, now, keys);
            }
            const std::string bytes = input.ConsumeRandomLengthString();
            key_decoder_receive(translator, SYSOP_KEYS, bytes, now, keys);
            key_decoder_expire(translator, SYSOP_KEYS, now, keys);
            for (const std::string& key : keys)
                fuzz_require(is_pc_key(key), "a key is one character or NUL and a scan code");
            fuzz_require(translator.held.size() < 64, "a run-away sequence is thrown away");
        }
        std::vector<std::string> keys;
        key_decoder_expire(translator, SYSOP_KEYS, now + ESCAPE_TIMEOUT_SECONDS, keys);
        fuzz_require(translator.held.empty(), "the time-out lets every held byte out");
    });
    return 0;
}
