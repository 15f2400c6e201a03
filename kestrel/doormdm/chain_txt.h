// CHAIN.TXT, the drop file of WWIV boards.
#pragma once

#include <string>

namespace kestrel {

constexpr const char* CHAIN_TXT_NAME = "CHAIN.TXT";

// CHAIN.TXT in the drop-file directory, as its readers name it.
std::string chain_txt_path();

// Reads the caller from CHAIN.TXT into the door context (door_run does);
// a missing or short file is reported, logged and ends the door.
void read_chain_txt();

} // namespace kestrel
