// Case folding of names and switches: ASCII letters only, so a CP437 letter
// of a caller's name or a file name stays as it is.
#pragma once

#include <string>

namespace kestrel {

// a-z as A-Z, every other byte as it is.
std::string upper_cased(std::string text);

} // namespace kestrel
