/*
 * Appends the piece times over; a count of zero or less gives an empty string.
 */
#include "support/repeated_text.h"

namespace kestrel {

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace kestrel
