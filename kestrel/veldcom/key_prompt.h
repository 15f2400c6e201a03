// The centred prompt for one key that erases itself.
#pragma once

namespace kestrel {

constexpr const char* DEFAULT_KEY_PROMPT = "\x03"
                                           "2Press <\x03"
                                           "6ANY KEY\x03"
                                           "2> To Continue\x03"
                                           "0";

// Shows key_prompt (DEFAULT_KEY_PROMPT when empty) centred, waits for a key
// from either side and erases the prompt again.
void press_any_key();

} // namespace kestrel
