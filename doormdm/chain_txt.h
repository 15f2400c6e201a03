// CHAIN.TXT, the drop file of WWIV boards.
#pragma once

#include <string>

namespace kestrel {

constexpr const char* CHAIN_TXT_NAME = "CHAIN.TXT";

// CHAIN.TXT in the drop-file directory, as its readers name it.
std::string chain_txt_path();

void read_chain_txt();

} // namespace kestrel
