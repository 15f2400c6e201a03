// Where the CHAIN.TXT reader finds its file.
#pragma once

#include "kestrel/doormdm/chain_txt.h"

namespace kestrel {

// CHAIN.TXT in the drop-file directory, as its readers name it.
std::string chain_txt_path();

} // namespace kestrel
