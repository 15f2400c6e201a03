// The DORINFOn.DEF name, for the drop file's choice.
#pragma once

#include "kestrel/doormdm/dorinfo.h"

namespace kestrel {

// "DORINFO" + n + ".DEF".
std::string dorinfo_name(std::int16_t n);

} // namespace kestrel
