#include "kestrel/veldcom/terminal_query.h"

#include "kestrel/doormdm/door_context.h"

namespace kestrel {

namespace {

constexpr int DEFAULT_CALLER_ROWS = 24;
// Fewer rows than this in a drop file is no screen length (0: not given).
constexpr int FEWEST_ROWS = 5;

} // namespace

int caller_screen_rows()
{
    if (door.terminal.rows >= FEWEST_ROWS)
        return door.terminal.rows;
    if (door.screen_lines >= FEWEST_ROWS)
        return door.screen_lines;
    return DEFAULT_CALLER_ROWS;
}

} // namespace kestrel
