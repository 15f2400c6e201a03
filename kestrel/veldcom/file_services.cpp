#include "kestrel/veldcom/file_services.h"

#include "kestrel/platform/files.h"

namespace kestrel {

std::int16_t file_exists(const std::string& name)
{
    return file_length(name) >= 1 ? -1 : 0;
}

void delete_file(const std::string& name)
{
    file_remove(name);
}

} // namespace kestrel
