/*
 * Builds the array from each string's own buffer without copying, so changing a string afterwards
 * can leave its pointer stale.
 */
#include "board/board_side.h"

namespace kestrel {

std::vector<char*> c_strings(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace kestrel
