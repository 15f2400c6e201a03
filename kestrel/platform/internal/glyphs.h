// Code page 437 as the sysop's terminal shows it: every byte has a glyph.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// The Unicode code point of the glyph for a CP437 byte (0x00 a blank, 0x01
// the smiling face, ... 0xFF the no-break space).
char32_t cp437_code_point(std::uint8_t byte);

// The byte whose glyph is code_point, or -1 when CP437 has none.
int cp437_byte_for(char32_t code_point);

void append_utf8(std::string& out, char32_t code_point);
std::string cp437_to_utf8(std::string_view cp437);

} // namespace kestrel
