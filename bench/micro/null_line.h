// A caller's line that takes every byte and throws it away, so a benchmark
// times the door's own path of a byte and not the operating system's.
#pragma once

#include <cstdint>

namespace kestrel {

// Installs the line and sets the door up as the statistics door runs it:
// online, ANSI on, direct local output, status line on, port open.
void null_line_install();
void null_line_remove();

// Bytes the line has taken since it was installed.
std::uint64_t null_line_bytes();

} // namespace kestrel
