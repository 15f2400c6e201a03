// The colour code table and its lookups, for the library's modules.
#pragma once

#include "kestrel/veldcom/colour_codes.h"

namespace kestrel {

// Values 1-36 (index 0 is the default pair).
extern const std::array<ColourPair, 37> COLOUR_CODE_TABLE;

// The colour value of a code character: '0'-'9' 0-9, 'A'-'Z' 10-35, '[' 36.
int colour_code_value(unsigned char code);

ColourPair colour_pair_for(int value);

extern const std::array<const char*, 8> ANSI_FOREGROUND_PARAMS;

extern const std::array<const char*, 8> ANSI_BACKGROUND_PARAMS;

} // namespace kestrel
