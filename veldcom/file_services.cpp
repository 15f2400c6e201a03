/*
 * Thin helpers over the platform's file calls and the door's output, plus number texts that share
 * one sign rule.
 */
#include "kestrel/veldcom/file_services.h"

#include "kestrel/platform/files.h"
#include "kestrel/veldcom/output.h"

namespace kestrel {

std::int16_t file_exists(const std::string& name)
{
    return file_length(name) >= 1 ? -1 : 0;
}

void delete_file(const std::string& name)
{
    file_remove(name);
}

void door_newlines(std::int16_t count)
{
    const int times = count > 1 ? count : 1;
    for (int done = 0; done < times; ++done)
        door_newline();
}

std::string signed_number_text(std::int32_t value)
{
    // Position 0 is always a minus or a blank, so int_text and long_text can cut one character:
    // -12 and 12 both become "12".
    return (value < 0 ? "" : " ") + std::to_string(value);
}

std::string int_text(std::int16_t value)
{
    return signed_number_text(value).substr(1);
}

std::string long_text(std::int32_t value)
{
    return signed_number_text(value).substr(1);
}

} // namespace kestrel
