#include "veldcom/text_services.h"

#include "platform/screen.h"
#include "veldcom/output.h"

#include <algorithm>

std::string strip_colour_codes(std::string_view text)
{
    std::string visible;
    bool skip_next = false;
    for (char ch : text) {
        if (ch == COLOUR_CODE)
            skip_next = true;  // a code right after a code still starts a new one
        else if (skip_next)
            skip_next = false;
        else
            visible.push_back(ch);
    }
    return visible;
}

std::string centre_text(std::string_view text)
{
    const auto visible = static_cast<long>(strip_colour_codes(text).size());
    // A text of a whole line or more cannot be centred: it stays unpadded.
    const long centre_column = SCREEN_COLUMNS / 2;
    const long pad = std::max(0L, centre_column - 1 - visible / 2);
    return std::string(static_cast<std::size_t>(pad), ' ') + std::string(text);
}
