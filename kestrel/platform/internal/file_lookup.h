// Case-insensitive lookup: boards on Linux write chain.txt where the door
// asks for CHAIN.TXT, so a name that does not exist is looked for by a
// case-insensitive match of its last component in its directory.
#pragma once
#include "kestrel/platform/internal/file_handles.h"

#include <string>

namespace kestrel {

// The path an open of name would use: name itself when it exists or when no
// case variant does, else the variant.
std::string file_lookup(const std::string& name);

// True when both names (each looked up as an open would) are one existing
// file: the same inode, whatever the case of the names or a link between.
bool file_same(const std::string& name, const std::string& other);

} // namespace kestrel
