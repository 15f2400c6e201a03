// The plain pause of whole seconds, above the keyboard and the wait.
#pragma once

namespace kestrel {

// Reads nothing from the caller and tests no carrier; ends early when a
// local key arrives (the key is used up), and when the caller's line hangs
// up or the door is asked to end.
void keyboard_pause_seconds(int seconds);

} // namespace kestrel
