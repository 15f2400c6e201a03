// Numbers the library reads for itself, not a door's.
#pragma once

#include <optional>
#include <string_view>

namespace kestrel {

// The text is one number as number_value reads it and nothing else (no
// blank, no sign): its value; nullopt for any other text.
std::optional<double> whole_text_number(std::string_view text);

} // namespace kestrel
