// The item grammar of comma- and line-separated files (CHAIN.TXT's kind).
#pragma once

#include "kestrel/platform/file_handles.h"

#include <string>

namespace kestrel {

// One item of a comma- and line-separated file: leading blanks skipped; an
// item that begins with a double quote runs to the next double quote (the
// quotes are dropped, and the rest up to the separator is skipped); any other
// item ends at a comma or the line end and loses its trailing blanks; an
// empty line is an empty item. Past the end raises 62.
std::string file_read_item(FileHandle handle);

} // namespace kestrel
