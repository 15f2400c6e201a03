/*
 * Turns backquoted markup into colour changes: plain text gathers in a buffer that is printed
 * before each change, so it keeps the colour in force where it stood.
 */
#include "kestrel/veldcom/text_colour.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/veldcom/internal/output.h"
#include "kestrel/veldcom/internal/output_route.h"

#include <string>

namespace kestrel {

void door_set_colour(std::int16_t foreground, std::int16_t background)
{
    // Checked before the ANSI test, so a colour out of range raises the error even when ANSI is
    // off.
    if (foreground < PC_BLACK || foreground >= 2 * PC_BLINK || background < PC_BLACK ||
        background > PC_GREY)
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    if (!door.ansi_enabled)
        return;
    if (output_route().local == LocalSide::cons_device)
        apply_colour_pair_console({foreground, background});
    else
        apply_colour_pair_direct({foreground, background});
}

void door_print_markup(std::string_view text)
{
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::size_t end =
            text[at] == MARKUP_QUOTE ? text.find(MARKUP_QUOTE, at + 1) : std::string_view::npos;
        if (end == std::string_view::npos) {
            plain += text[at];
            continue;
        }
        if (end == at + 1) { // two backquotes: one of text
            plain += MARKUP_QUOTE;
            at = end;
            continue;
        }
        const std::optional<ColourPair> colour = colour_markup(text.substr(at + 1, end - at - 1));
        // When the quoted text is no colour, only the opening backquote becomes text and the scan
        // resumes right after it, so the closing one may open the next markup.
        if (!colour) {
            plain += text[at];
            continue;
        }
        door_print(plain);
        plain.clear();
        door_set_colour(colour->foreground, colour->background);
        at = end;
    }
    door_print(plain);
}

} // namespace kestrel
