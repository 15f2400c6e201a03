// The command line's drop file, for door_start.
#pragma once

#include "kestrel/doormdm/drop_file_choice.h"

namespace kestrel {

// The kind the upper-cased command line names among kinds.
DropFileKind drop_file_kind_for(const std::string& upper_command_line,
                                std::span<const DropFileKind> kinds);

// The argument names the drop file of that kind, alone or ending a path,
// in any case.
bool argument_names_drop_file(std::string_view argument, DropFileKind kind);

} // namespace kestrel
