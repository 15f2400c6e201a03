#include "kestrel/veldcom/formatted_text.h"

#include <fmt/format.h>

namespace kestrel {

void door_vprintf(fmt::string_view format, fmt::format_args args)
{
    fmt::memory_buffer text;
    fmt::vformat_to(fmt::appender(text), format, args);
    door_print_markup(std::string_view(text.data(), text.size()));
}

} // namespace kestrel
