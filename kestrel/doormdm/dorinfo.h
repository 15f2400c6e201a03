// DORINFOn.DEF, the drop file of RBBS-PC and the boards that copied it.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

// Reads the caller from DORINFOn.DEF into the door context (door_run reads
// DORINFO1.DEF); a missing file is reported, logged and ends the door.
void read_dorinfo(const std::int16_t& n);

} // namespace kestrel
