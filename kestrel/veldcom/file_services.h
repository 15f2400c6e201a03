// Small file services the other parts share.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

// -1 when the file exists and holds at least one byte; 0 otherwise. Changes
// nothing.
std::int16_t file_exists(const std::string& name);
// Afterwards no such file exists; a missing one is not an error.
void delete_file(const std::string& name);

} // namespace kestrel
