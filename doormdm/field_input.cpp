#include "kestrel/doormdm/field_input.h"

#include "kestrel/doormdm/status_line.h"
#include "kestrel/veldcom/line_input.h"

namespace kestrel {

void field_input(std::string_view echo, std::string_view prompt, std::string& result,
                 std::int16_t& max_length, std::string& allowed)
{
    // The time is checked after every poll, before the key is looked at;
    // the status line is redrawn for every key of the set, ignored ones too.
    const LineInputHooks time_keeping = {check_time_limit, draw_status_line};
    line_input(echo, prompt, result, max_length, allowed, time_keeping);
}

} // namespace kestrel
