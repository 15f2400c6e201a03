/*
 * Turns a to z into capitals and leaves all other bytes alone.
 */
#include "kestrel/platform/internal/text_case.h"

namespace kestrel {

std::string upper_cased(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

} // namespace kestrel
