// A UTF-8 caller's keys turned into code page 437, in pieces of any length.
// The keys must not depend on how the bytes were cut, no byte may give more
// than one key, and whatever the door sends a UTF-8 caller comes back as the
// same code page 437 text when the caller types it.
#include "fuzz/fuzz_support.h"
#include "kestrel/serial/internal/caller_charset.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string cp437_text = input.ConsumeRandomLengthString();
    const CutInput cut = fuzz_cut_input(input);
    const std::string& whole = cut.whole;
    fuzz_one_input([&] {
        Utf8KeyDecoder at_once;
        std::string keys_at_once;
        caller_charset_decode_keys(at_once, whole, keys_at_once);

        Utf8KeyDecoder in_pieces;
        std::string keys_in_pieces;
        for (const std::string& piece : cut.pieces)
            caller_charset_decode_keys(in_pieces, piece, keys_in_pieces);

        fuzz_require(keys_in_pieces == keys_at_once, "the keys do not depend on the cuts");
        fuzz_require(keys_at_once.size() <= whole.size(), "no byte gives more than one key");

        std::string utf8;
        for (char byte : cp437_text)
            caller_charset_append_cp437(utf8, static_cast<unsigned char>(byte));
        Utf8KeyDecoder back;
        std::string typed_back;
        caller_charset_decode_keys(back, utf8, typed_back);
        fuzz_require(typed_back == cp437_text, "code page 437 goes to UTF-8 and back unchanged");
    });
    return 0;
}
