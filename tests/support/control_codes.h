// The bytes tests spell the door's input and output with.
#pragma once

#include <string>

namespace kestrel {

inline const std::string C = "\x03"; // a colour code follows
inline const std::string ESC = "\x1b";
inline const std::string BS = "\b";
inline const std::string CR = "\r";
inline const std::string F1 = std::string("\0;", 2); // NUL and the scan code
// What rubs out one character on both screens.
inline const std::string ERASE = "\b \b";

// The ANSI select-graphic-rendition sequence with these parameters.
std::string sgr(const std::string& params);

} // namespace kestrel
