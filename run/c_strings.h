// Arguments and environments as exec takes them, for kestrel-run's door and
// the tests' own.
#pragma once

#include <string>
#include <vector>

namespace kestrel {

// Pointers into texts, ended by a null pointer; valid while texts is.
std::vector<char*> c_strings(std::vector<std::string>& texts);

} // namespace kestrel
