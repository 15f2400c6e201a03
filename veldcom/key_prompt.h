// The centred prompt for one key that erases itself.
#pragma once

namespace kestrel {

constexpr const char* DEFAULT_KEY_PROMPT = "\x03"
                                           "2Press <\x03"
                                           "6ANY KEY\x03"
                                           "2> To Continue\x03"
                                           "0";

void press_any_key();

} // namespace kestrel
