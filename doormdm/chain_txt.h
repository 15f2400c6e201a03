// CHAIN.TXT, the drop file of WWIV boards.
#pragma once

constexpr const char* CHAIN_TXT_NAME = "CHAIN.TXT";

void read_chain_txt();
