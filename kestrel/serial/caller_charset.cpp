/*
 * Translates between code page 437 and UTF-8, appending to the caller's string. Output needs no
 * state. Keys do: the decoding loop hands a byte that begins a character to start_sequence, shifts
 * continuation bytes into the decoder, and lets finish_sequence check and map the total once none
 * is missing. The same decoder must be passed for successive chunks of one line's input.
 */
#include "kestrel/serial/internal/caller_charset.h"

#include "kestrel/platform/internal/glyphs.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/text_case.h"

namespace kestrel {

namespace {

constexpr char32_t LAST_CODE_POINT = 0x10FFFF;
constexpr char32_t FIRST_SURROGATE = 0xD800;
constexpr char32_t LAST_SURROGATE = 0xDFFF;

bool names_utf8(const std::string& value)
{
    // Hyphens are dropped wherever they stand, so utf-8, UTF8 and u-tf8 all match.
    std::string folded;
    for (char c : value) {
        if (c != '-')
            folded.push_back(c);
    }
    return upper_cased(folded) == "UTF8";
}

void start_sequence(Utf8KeyDecoder& decoder, unsigned char lead, std::string& keys)
{
    // Forgets a sequence cut short, so a dropped lead byte leaves nothing pending.
    decoder.missing = 0;
    if (lead < 0x80) {
        keys.push_back(static_cast<char>(lead));
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        decoder = {static_cast<char32_t>(lead & 0x1F), 0x80, 1};
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        decoder = {static_cast<char32_t>(lead & 0x0F), 0x800, 2};
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        decoder = {static_cast<char32_t>(lead & 0x07), 0x10000, 3};
    }
    // A stray continuation byte or a lead no UTF-8 uses is dropped.
}

void finish_sequence(const Utf8KeyDecoder& decoder, std::string& keys)
{
    const char32_t code_point = decoder.code_point;
    // E0 80 AF adds up to 0x2F, below the 0x800 a three-byte sequence must reach, so it is refused
    // as overlong.
    if (code_point < decoder.smallest || code_point > LAST_CODE_POINT ||
        (code_point >= FIRST_SURROGATE && code_point <= LAST_SURROGATE))
        return;
    // Only what the way out sends as a glyph comes back: a picture of a
    // control byte must not become one.
    const int byte = cp437_byte_for(code_point);
    if (byte >= 0x80)
        keys.push_back(static_cast<char>(byte));
}

} // namespace

CallerCharset caller_charset_from_environment()
{
    const std::optional<std::string> value = process_env("KESTREL_CALLER_CHARSET");
    return value && names_utf8(*value) ? CallerCharset::utf8 : CallerCharset::cp437;
}

bool caller_charset_named()
{
    const std::optional<std::string> value = process_env("KESTREL_CALLER_CHARSET");
    return value && !value->empty();
}

void caller_charset_append_cp437(std::string& out, unsigned char byte)
{
    if (byte < 0x80)
        out.push_back(static_cast<char>(byte));
    else
        append_utf8(out, cp437_code_point(byte));
}

void caller_charset_decode_keys(Utf8KeyDecoder& decoder, std::string_view bytes, std::string& keys)
{
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (decoder.missing == 0 || (byte & 0xC0) != 0x80) {
            // A new character; one cut short by it is dropped.
            start_sequence(decoder, byte, keys);
            continue;
        }
        // Each continuation byte carries six bits: C3 A9 starts at 3, then 3 << 6 | 0x29 gives
        // 0xE9.
        decoder.code_point = (decoder.code_point << 6) | (byte & 0x3Fu);
        if (--decoder.missing == 0)
            finish_sequence(decoder, keys);
    }
}

} // namespace kestrel
