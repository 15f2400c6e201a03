// Lines as the door shows them: a colour-coded field of the statistics page
// and a line of ANSI art as a text file holds it.
#pragma once

#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/output.h"

#include <string>

namespace kestrel {

// A colour code and its code character change the colour, as the page's fields do.
inline std::string colour_code(char code)
{
    return std::string(1, COLOUR_CODE) + code;
}

inline const std::string COLOUR_CODED_LINE =
    colour_code('1') + "Handle       " + colour_code('3') + " = " + colour_code('2') +
    " NIGHTHAWK " + colour_code('3') + "#" + colour_code('2') + "1  " + colour_code('1') + "Baud " +
    colour_code('3') + "= " + colour_code('2') + "38400" + colour_code('3') + "/" +
    colour_code('2') + "115200";

inline const std::string ANSI_ART_LINE =
    "\x1b[0;1;33;44m\xDB\xDB\xB2\xB2\xB1\xB1\xB0\xB0 KESTREL \x1b[0;31;40m"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\x1b[1;37m Nest BBS "
    "\x1b[5;32m\xFE\x1b[0;36m node 1 of 4 \x1b[s\x1b[1;70H\x1b[35m*\x1b[u"
    "\x1b[0;34;47m\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\x1b[0m\x1b[K";

inline const std::string PLAIN_LINE(78, 'x');

} // namespace kestrel
