// Callers on UTF-8 terminals (KESTREL_CALLER_CHARSET=utf-8): what the door
// sends in code page 437 goes out as UTF-8, and the caller's UTF-8 keys come
// back as code page 437 bytes. Control bytes, and so escape sequences, pass
// unchanged both ways.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

enum class CallerCharset { cp437, utf8 };

// KESTREL_CALLER_CHARSET: "utf-8" (any case, with or without the hyphen)
// for UTF-8; code page 437 otherwise.
CallerCharset caller_charset_from_environment();
// KESTREL_CALLER_CHARSET is set to something: the sysop chose.
bool caller_charset_named();

// Appends byte as a UTF-8 terminal takes it: 0x00-0x7F as it is, 0x80-0xFF
// as the UTF-8 of its glyph.
void caller_charset_append_cp437(std::string& out, unsigned char byte);

struct Utf8KeyDecoder {
    char32_t code_point = 0;
    char32_t smallest = 0; // below it the sequence is overlong
    int missing = 0;       // continuation bytes still to come
    bool operator==(const Utf8KeyDecoder&) const = default;
};

// Appends the code page 437 byte of each complete character in bytes: 0x00-
// 0x7F as they are, other characters as the byte whose glyph they are. A
// character CP437 draws only as a control byte, one it has no glyph for and
// malformed UTF-8 are dropped; a sequence cut at the end of bytes waits in
// the decoder for its rest.
void caller_charset_decode_keys(Utf8KeyDecoder& decoder, std::string_view bytes, std::string& keys);

} // namespace kestrel
