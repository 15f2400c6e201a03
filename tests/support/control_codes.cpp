/*
 * Wraps parameters for the terminal: "1;31" becomes ESC [1;31m.
 */
#include "support/control_codes.h"

namespace kestrel {

std::string sgr(const std::string& params)
{
    return "\x1b[" + params + "m";
}

} // namespace kestrel
