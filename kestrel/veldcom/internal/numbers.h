// Numbers the library reads for itself, not a door's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrel {

// The text is one number as number_value reads it and nothing else (no
// blank, no sign): its value; nullopt for any other text.
std::optional<double> whole_text_number(std::string_view text);

// long_text's digits written at `at`, which has room for LONG_TEXT_ROOM
// bytes; returns where they end. For texts built in place.
constexpr std::size_t LONG_TEXT_ROOM = 10;
char* put_long_text(char* at, std::int32_t value);

} // namespace kestrel
