#include "kestrel/veldcom/key_prompt.h"
#include "kestrel/veldcom/internal/keys.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/output.h"
#include "kestrel/veldcom/text_services.h"

namespace kestrel {

void press_any_key()
{
    if (door.key_prompt.empty())
        door.key_prompt = DEFAULT_KEY_PROMPT; // kept for later calls
    door_print(std::string(1, COLOUR_CODE) + "0" + centre_text(door.key_prompt));
    for (;;) {
        if (!carrier_check(door.trap_events))
            return;
        if (!door_inkey().empty())
            break;
        idle_until(NO_DEADLINE);
    }
    // The blanks in front of the prompt are erased too, so the cursor ends
    // where the prompt line began.
    const std::size_t shown = centre_text(strip_colour_codes(door.key_prompt)).size();
    erase_back(static_cast<std::int16_t>(shown));
}

} // namespace kestrel
