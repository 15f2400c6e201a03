/*
 * Settles which drop file this run reads and where it lies. choose_drop_file first searches the
 * whole upper-cased command line for the kind, then goes through the separate arguments for that
 * kind's directory, and leaves the directory in the door context, where read_drop_file picks it
 * up.
 */
#include "kestrel/doormdm/drop_file_choice.h"

#include "kestrel/doormdm/chain_txt.h"
#include "kestrel/doormdm/door32_sys.h"
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/door_sys.h"
#include "kestrel/doormdm/dorinfo.h"
#include "kestrel/doormdm/internal/dorinfo.h"
#include "kestrel/doormdm/internal/drop_file_choice.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/text_case.h"

namespace kestrel {

std::string drop_file_name(DropFileKind kind)
{
    switch (kind) {
    case DropFileKind::door_sys:
        return DOOR_SYS_NAME;
    case DropFileKind::dorinfo:
        return dorinfo_name(DORINFO_NUMBER);
    case DropFileKind::door32_sys:
        return DOOR32_SYS_NAME;
    case DropFileKind::chain_txt:
        break;
    }
    return CHAIN_TXT_NAME;
}

DropFileKind drop_file_kind_for(const std::string& upper_command_line,
                                std::span<const DropFileKind> kinds)
{
    // Stays when no name is found, even if kinds lacks it.
    DropFileKind chosen = DropFileKind::chain_txt;
    for (DropFileKind kind : kinds) {
        // The order of kinds decides, not that of the command line: with EVERY_DROP_FILE,
        // "DOOR.SYS CHAIN.TXT" gives door_sys, tested after chain_txt.
        if (upper_command_line.find(drop_file_name(kind)) != std::string::npos)
            chosen = kind;
    }
    return chosen;
}

bool argument_names_drop_file(std::string_view argument, DropFileKind kind)
{
    // npos + 1 is 0: a name standing alone.
    const std::string_view last = argument.substr(argument.rfind('/') + 1);
    return upper_cased(std::string(last)) == drop_file_name(kind);
}

std::string drop_file_directory_on_command_line(DropFileKind kind)
{
    std::string directory;
    for (const std::string& argument : process_arguments()) {
        // For "/bbs/temp/door.sys" the last slash is at 9, so the first 10 characters,
        // "/bbs/temp/", are kept with their slash. A later bare name empties the directory again.
        if (argument_names_drop_file(argument, kind))
            directory = argument.substr(0, argument.rfind('/') + 1);
    }
    return directory;
}

DropFileKind choose_drop_file(std::span<const DropFileKind> kinds)
{
    const DropFileKind kind = drop_file_kind_for(process_command_line_upper(), kinds);
    // Assigned even when empty, so no earlier directory lingers.
    door.drop_file_directory = drop_file_directory_on_command_line(kind);
    return kind;
}

} // namespace kestrel
