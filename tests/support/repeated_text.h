// Runs of one piece of text, as frames and filled rows are built.
#pragma once

#include <string>

namespace kestrel {

std::string repeated(const std::string& piece, int times);

} // namespace kestrel
