/*
 * Converts between CP437 bytes, Unicode code points and UTF-8. One table indexed by the byte
 * serves both directions: cp437_code_point reads it directly and cp437_byte_for searches it.
 * cp437_to_utf8 sends each byte through the table and then through append_utf8.
 */
#include "kestrel/platform/internal/glyphs.h"

#include <array>

namespace kestrel {

namespace {

// What the PC's character generator drew for each byte: the control bytes
// too have pictures, and NUL shows as a blank.
constexpr std::array<char32_t, 256> CP437_GLYPHS = {
    U' ', U'☺', U'☻', U'♥', U'♦',  U'♣', U'♠', U'•',
    U'◘', U'○', U'◙', U'♂', U'♀',  U'♪', U'♫', U'☼', // 00
    U'►', U'◄', U'↕', U'‼', U'¶',  U'§', U'▬', U'↨',
    U'↑', U'↓', U'→', U'←', U'∟',  U'↔', U'▲', U'▼', // 10
    U' ', U'!', U'"', U'#', U'$',  U'%', U'&', U'\'',
    U'(', U')', U'*', U'+', U',',  U'-', U'.', U'/', // 20
    U'0', U'1', U'2', U'3', U'4',  U'5', U'6', U'7',
    U'8', U'9', U':', U';', U'<',  U'=', U'>', U'?', // 30
    U'@', U'A', U'B', U'C', U'D',  U'E', U'F', U'G',
    U'H', U'I', U'J', U'K', U'L',  U'M', U'N', U'O', // 40
    U'P', U'Q', U'R', U'S', U'T',  U'U', U'V', U'W',
    U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_', // 50
    U'`', U'a', U'b', U'c', U'd',  U'e', U'f', U'g',
    U'h', U'i', U'j', U'k', U'l',  U'm', U'n', U'o', // 60
    U'p', U'q', U'r', U's', U't',  U'u', U'v', U'w',
    U'x', U'y', U'z', U'{', U'|',  U'}', U'~', U'⌂', // 70
    U'Ç', U'ü', U'é', U'â', U'ä',  U'à', U'å', U'ç',
    U'ê', U'ë', U'è', U'ï', U'î',  U'ì', U'Ä', U'Å', // 80
    U'É', U'æ', U'Æ', U'ô', U'ö',  U'ò', U'û', U'ù',
    U'ÿ', U'Ö', U'Ü', U'¢', U'£',  U'¥', U'₧', U'ƒ', // 90
    U'á', U'í', U'ó', U'ú', U'ñ',  U'Ñ', U'ª', U'º',
    U'¿', U'⌐', U'¬', U'½', U'¼',  U'¡', U'«', U'»', // A0
    U'░', U'▒', U'▓', U'│', U'┤',  U'╡', U'╢', U'╖',
    U'╕', U'╣', U'║', U'╗', U'╝',  U'╜', U'╛', U'┐', // B0
    U'└', U'┴', U'┬', U'├', U'─',  U'┼', U'╞', U'╟',
    U'╚', U'╔', U'╩', U'╦', U'╠',  U'═', U'╬', U'╧', // C0
    U'╨', U'╤', U'╥', U'╙', U'╘',  U'╒', U'╓', U'╫',
    U'╪', U'┘', U'┌', U'█', U'▄',  U'▌', U'▐', U'▀', // D0
    U'α', U'ß', U'Γ', U'π', U'Σ',  U'σ', U'µ', U'τ',
    U'Φ', U'Θ', U'Ω', U'δ', U'∞',  U'φ', U'ε', U'∩', // E0
    U'≡', U'±', U'≥', U'≤', U'⌠',  U'⌡', U'÷', U'≈',
    U'°', U'∙', U'·', U'√', U'ⁿ',  U'²', U'■', U'\u00A0', // F0
};

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

} // namespace

char32_t cp437_code_point(std::uint8_t byte)
{
    // The table has 256 entries and the index is 8 bits wide, so no range check is needed.
    return CP437_GLYPHS[byte];
}

int cp437_byte_for(char32_t code_point)
{
    // 0x00 shares the blank with 0x20; the blank is the space.
    for (int byte = 1; byte < 256; ++byte) {
        if (CP437_GLYPHS[byte] == code_point)
            return byte;
    }
    // Control code points end here too: the table holds pictures in their places, so U+000A has no
    // byte.
    return -1;
}

void append_utf8(std::string& out, char32_t code_point)
{
    // Surrogates and values above U+10FFFF have no valid UTF-8 form. They are swapped before the
    // length is chosen, so the replacement takes the three-byte branch and comes out as EF BF BD.
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        code_point = REPLACEMENT_CHARACTER;
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        // U+00E9: the upper bits give 3, so C3, and the low six give 29, so A9.
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        // U+2588 splits into 2, 16 and 08 (hex), which gives E2 96 88.
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        // No table entry is this large; only a code point passed in directly gets here, such as
        // U+1F600, written as F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string cp437_to_utf8(std::string_view cp437)
{
    std::string out;
    // A lower bound: each byte yields one to three bytes of UTF-8, so the string may still grow.
    out.reserve(cp437.size());
    // Where char is signed, the byte 0x82 is held as -126; the cast makes it index 130, the entry
    // for U+00E9.
    for (char byte : cp437)
        append_utf8(out, cp437_code_point(static_cast<std::uint8_t>(byte)));
    return out;
}

} // namespace kestrel
