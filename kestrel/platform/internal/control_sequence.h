// The bytes of a control sequence (ESC [ parameters intermediates final), as
// CONS: reads them from the door and the key decoder from a terminal.
#pragma once

#include <string_view>

namespace kestrel {

constexpr bool is_parameter_or_intermediate(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x3F;
}

constexpr bool is_final_byte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

// Numbers and ";" only: a private marker ("ESC [?25l", mouse reports) or an
// intermediate byte makes a command neither side has.
constexpr bool has_plain_parameters(std::string_view parameters)
{
    return parameters.find_first_not_of("0123456789;") == std::string_view::npos;
}

} // namespace kestrel
