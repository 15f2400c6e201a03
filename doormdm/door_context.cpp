/*
 * Holds the one door context, which door_context_reset returns to its defaults.
 */
#include "doormdm/door_context.h"

DoorContext door;

void door_context_reset()
{
    door = DoorContext{};
}
