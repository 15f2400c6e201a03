#include "kestrel/doormdm/field_input.h"

#include "kestrel/doormdm/status_line.h"
#include "kestrel/veldcom/line_input.h"

namespace kestrel {

namespace {

// The time is checked after every poll, before the key is looked at; the
// status line is redrawn for every key of the set, ignored ones too.
constexpr LineInputHooks TIME_KEEPING = {check_time_limit, draw_status_line};

} // namespace

void field_input(std::string_view echo, std::string_view prompt, std::string& result,
                 std::int16_t& max_length, std::string& allowed)
{
    line_input(echo, prompt, result, max_length, allowed, TIME_KEEPING);
}

std::string field_input(std::string_view echo, std::string_view prompt, std::int16_t max_length,
                        std::string_view allowed)
{
    return line_input(echo, prompt, max_length, allowed, TIME_KEEPING);
}

} // namespace kestrel
