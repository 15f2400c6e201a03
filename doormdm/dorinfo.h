// DORINFOn.DEF, the drop file of RBBS-PC and the boards that copied it.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

// "DORINFO" + n + ".DEF".
std::string dorinfo_name(std::int16_t n);

void read_dorinfo(const std::int16_t& n);

} // namespace kestrel
