// CHAIN.TXT, the drop file of WWIV boards.
#pragma once

#include <string>

namespace kestrel {

constexpr const char* CHAIN_TXT_NAME = "CHAIN.TXT";

// Reads the caller from CHAIN.TXT into the door context (door_run does);
// a missing or short file is reported, logged and ends the door.
void read_chain_txt();

} // namespace kestrel
