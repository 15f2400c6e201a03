// The door's own platform/files.h, named like a header of the library's: the
// door's include finds this one, never the library's.
#pragma once

#include <string>

std::string own_files_greeting();
