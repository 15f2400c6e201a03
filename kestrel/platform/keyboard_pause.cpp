#include "kestrel/platform/internal/keyboard_pause.h"

#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/platform/internal/wait.h"

namespace kestrel {

namespace {

// Lets a pass of the pause go by unless a local key comes first.
void wait_for_local_key(double deadline)
{
    const int pass_ms = wait_pass_ms(deadline);
    if (keyboard_is_looked_at_each_pass())
        wait_idle(pass_ms);
    else
        wait_for_keyboard(pass_ms);
}

} // namespace

void keyboard_pause_seconds(int seconds)
{
    const double deadline = clock_monotonic() + seconds;
    // A request to end, or a caller who hung up, is acted on by whoever
    // paused, not slept through.
    while (keyboard_read_key().empty() && !signals_end_requested() && !wait_line_hung_up()) {
        if (clock_monotonic() >= deadline)
            return;
        wait_for_local_key(deadline);
    }
}

} // namespace kestrel
