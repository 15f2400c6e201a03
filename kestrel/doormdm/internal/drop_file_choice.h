// The command line's drop file, for door_start.
#pragma once

#include "kestrel/doormdm/drop_file_choice.h"

namespace kestrel {

// The kind the upper-cased command line names among kinds.
DropFileKind drop_file_kind_for(const std::string& upper_command_line,
                                std::span<const DropFileKind> kinds);

} // namespace kestrel
