// Where output goes, decided in this one place: the local side is the screen
// model written directly or the CONS: device, the caller's side the line or
// nobody. It is read from the door context at the moment of each write, as a
// door may switch direct_local_output and local_mode whenever it likes. The
// caller's side is also where the caller's keys come from.
#pragma once

#include "kestrel/doormdm/door_context.h"

namespace kestrel {

enum class LocalSide { screen_model, cons_device };
enum class CallerSide { line, none };

struct OutputRoute {
    LocalSide local;
    CallerSide caller;
};

// Inline: every write asks it.
inline OutputRoute output_route()
{
    return {door.direct_local_output ? LocalSide::screen_model : LocalSide::cons_device,
            door.local_mode ? CallerSide::none : CallerSide::line};
}

} // namespace kestrel
