// What the door tells the sysop before the caller's line is open (a missing
// drop file, a line that cannot be opened): on the local screen, which the
// console and the snapshot show, and on standard error as well when no
// console shows that screen, so a run started from a script or a board's
// log still says why it ended.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// text exactly as it goes on the local screen; on standard error (unless
// that is the caller's line) as one line, "kestrel: " first, without the
// line ends and blanks around it, its other control bytes written visibly.
void sysop_notice_write(std::string_view text);

// The text with every control byte written as ^ and a letter (ESC as ^[,
// DEL as ^?), so a text from outside cannot drive a terminal or start a line.
std::string visible_control_bytes(std::string_view text);

} // namespace kestrel
