// The line a DOOR32.SYS names, for the line's choice.
#pragma once

#include "kestrel/doormdm/door32_sys.h"

namespace kestrel {

// The caller's line lines 1 and 2 name, as written: "stdio" for comm type 1
// or 2 with handle -1, else "telnet:" (2) or "fd:" (1) and the handle, which
// the line checks when it opens (a whole number, a descriptor the door was
// handed); comm type 2 is "fd:" too when the board's software (line 4) is
// Synchronet's, whose socket is its own relay with telnet already out.
// Comm type 0 (local; WWIV 5 writes it for its telnet callers too) with a
// handle that is a connected socket the door was handed is that socket,
// "telnet:N"; with any other handle it is "" (a local run). nullopt for a
// comm type other than 0, 1 or 2.
std::optional<std::string> door32_line_value(std::string_view comm_type, std::string_view handle,
                                             std::string_view software);

} // namespace kestrel
