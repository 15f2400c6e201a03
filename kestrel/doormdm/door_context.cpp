/*
 * Holds the one shared door record and restores its start values.
 */
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/door_context.h"

namespace kestrel {

DoorContext door;

void door_context_reset()
{
    door = DoorContext{};
}

} // namespace kestrel
