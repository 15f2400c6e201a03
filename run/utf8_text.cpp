/*
 * Turns UTF-8 into a caller's keys and joins UTF-8 that arrives in pieces. Both jobs rest on one
 * helper that classes the start of a text as whole, cut short by its end, or invalid. They differ
 * on broken input: keys pass through byte by byte, while joined text gets a replacement character
 * and its cut tail waits in pending for the next call.
 */
#include "run/utf8_text.h"

#include "kestrel/platform/internal/glyphs.h"

namespace kestrel {

namespace {

enum class Sequence { whole, cut, invalid };

struct Character {
    Sequence sequence = Sequence::invalid;
    char32_t code_point = 0;
    std::size_t length = 1;
};

std::size_t sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so they yield
    // 0 like a stray continuation byte.
    if (lead >= 0xC2 && lead < 0xE0)
        return 2;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xF0 && lead < 0xF5)
        return 4;
    return 0;
}

// The character text begins with.
Character first_character(std::string_view text)
{
    // Needs a non-empty text; both callers test for that in their loops.
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = sequence_length(lead);
    if (length == 0)
        return {};
    // Keeps the lead's payload bits: for C3 A9 the mask is 0x1F, leaving 3, and the loop makes (3
    // << 6) | 0x29 = 0xE9.
    char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (k == text.size())
            return {Sequence::cut, 0, k};
        const auto next = static_cast<unsigned char>(text[k]);
        // The default length of 1 drops just the lead, so this byte is looked at again as a
        // possible start.
        if ((next & 0xC0) != 0x80)
            return {};
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {Sequence::whole, code_point, length};
}

} // namespace

std::string keys_for_caller(std::string_view utf8, CallerCharset charset)
{
    if (charset == CallerCharset::utf8)
        return std::string(utf8);
    std::string keys;
    while (!utf8.empty()) {
        const Character character = first_character(utf8);
        if (character.sequence != Sequence::whole) {
            keys.push_back(utf8[0]);
            utf8.remove_prefix(1);
            continue;
        }
        if (character.code_point < 0x80) {
            keys.push_back(static_cast<char>(character.code_point));
        } else {
            const int byte = cp437_byte_for(character.code_point);
            keys.push_back(byte < 0 ? '?' : static_cast<char>(byte));
        }
        utf8.remove_prefix(character.length);
    }
    return keys;
}

void append_whole_utf8(std::string& out, std::string& pending, std::string_view bytes)
{
    std::string text = pending + std::string(bytes);
    pending.clear();
    std::string_view rest = text;
    while (!rest.empty()) {
        const Character character = first_character(rest);
        if (character.sequence == Sequence::cut) {
            // rest views text, not pending, so clearing pending earlier did not disturb it.
            pending = rest;
            return;
        }
        if (character.sequence == Sequence::invalid)
            append_utf8(out, U'\uFFFD');
        else
            out.append(rest.substr(0, character.length));
        rest.remove_prefix(character.length);
    }
}

} // namespace kestrel
