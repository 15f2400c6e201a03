// The caller's line as the library's own output reaches it.
#pragma once

#include <string_view>

namespace kestrel {

// A run of text to the caller as remote_send_char sends each byte, with one
// carrier test and one append for the run: the driver asks the line itself
// at least every 256 bytes, and a lost carrier it finds stops the run at the
// next carrier test, the bytes still in its buffer gone with the line.
void remote_send_run(std::string_view run);

} // namespace kestrel
