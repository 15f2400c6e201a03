// The library's banner, for door_init and kestrel --version.
#pragma once

#include "kestrel/veldcom/door_lifecycle.h"

namespace kestrel {

// The line LIBRARY_ID_SWITCH shows: the library's name and version.
std::string library_banner();

} // namespace kestrel
