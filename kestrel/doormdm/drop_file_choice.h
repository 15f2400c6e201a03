// Which drop file the command line names, and where it is. The names are
// searched for in the upper-cased command line, so their case does not
// matter; of the names a door looks for, the one tested last wins, and
// CHAIN.TXT is the default. A name may stand alone (the working directory)
// or end a path, taken from its argument as given.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kestrel {

enum class DropFileKind : std::int16_t {
    chain_txt = 1,
    door_sys = 2,
    dorinfo = 3,
    door32_sys = 4,
};

// The one DORINFOn.DEF a door reads.
constexpr std::int16_t DORINFO_NUMBER = 1;

// What door_run and the statistics door look for, in the order they are
// tested: the three of WWIV's day, then DOOR32.SYS.
constexpr std::array<DropFileKind, 4> EVERY_DROP_FILE = {
    DropFileKind::chain_txt, DropFileKind::door_sys, DropFileKind::dorinfo,
    DropFileKind::door32_sys};

// "CHAIN.TXT", "DOOR.SYS", "DORINFO1.DEF" or "DOOR32.SYS".
std::string drop_file_name(DropFileKind kind);

// The directory of the drop file of that kind when an argument names it by
// path (/home/wwiv/e/1/temp/chain.txt gives "/home/wwiv/e/1/temp/"), in the
// case written; empty when the name stands alone or no argument ends in it.
// Of several arguments naming it, the last decides.
std::string drop_file_directory_on_command_line(DropFileKind kind);

// Both for the command line of this run: the kind, with its directory put
// into the door context for the readers.
DropFileKind choose_drop_file(std::span<const DropFileKind> kinds);

} // namespace kestrel
