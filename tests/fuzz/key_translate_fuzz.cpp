// The sysop terminal's bytes turned into PC keys, arriving in reads of any
// length with or without the ESC time-out between them. Every key is one
// character, or NUL and a scan code; no sequence is held for ever.
#include "fuzz/fuzz_support.h"
#include "kestrel/platform/keyboard.h"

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
        KeyTranslator translator;
        while (input.remaining_bytes() > 0) {
            const bool timed_out = input.ConsumeBool();
            const std::string bytes = input.ConsumeRandomLengthString();
            for (const std::string& key : key_translate(translator, bytes, timed_out))
                fuzz_require(is_pc_key(key), "a key is one character or NUL and a scan code");
            fuzz_require(translator.pending.size() < 64, "a run-away sequence is thrown away");
        }
        key_translate(translator, "", true);
        fuzz_require(translator.pending.empty(), "the time-out lets every held byte out");
    });
    return 0;
}
