#include "support/control_codes.h"

std::string sgr(const std::string& params)
{
    return "\x1b[" + params + "m";
}
