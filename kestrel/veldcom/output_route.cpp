/*
 * Reads two door flags afresh on each call, so a change reroutes the next output.
 */
#include "kestrel/veldcom/internal/output_route.h"

#include "kestrel/doormdm/door_context.h"

namespace kestrel {

OutputRoute output_route()
{
    return {door.direct_local_output ? LocalSide::screen_model : LocalSide::cons_device,
            door.local_mode ? CallerSide::none : CallerSide::line};
}

} // namespace kestrel
