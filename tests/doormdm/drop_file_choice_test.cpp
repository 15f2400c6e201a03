#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/drop_file_choice.h"
#include "kestrel/doormdm/internal/door_context.h"
#include "kestrel/platform/internal/process.h"
#include "support/door_test.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

TEST(DropFileChoiceTest, TheNameTestedLastWinsAndItsArgumentGivesTheDirectory)
{
    struct Case {
        std::vector<std::string> arguments;
        std::span<const DropFileKind> kinds;
        DropFileKind kind;
        std::string directory;
    };
    // A door that looks for WWIV's three alone.
    constexpr std::array<DropFileKind, 3> classic_kinds = {
        DropFileKind::chain_txt, DropFileKind::door_sys, DropFileKind::dorinfo};
    const std::span<const DropFileKind> classic = classic_kinds;
    const std::span<const DropFileKind> every = EVERY_DROP_FILE;
    const std::vector<Case> cases = {
        {{}, classic, DropFileKind::chain_txt, ""},
        {{"CHAIN.TXT"}, classic, DropFileKind::chain_txt, ""},
        {{"door.sys"}, classic, DropFileKind::door_sys, ""},
        // The order of the tests decides, not where the name stands.
        {{"DORINFO1.DEF", "DOOR.SYS"}, classic, DropFileKind::dorinfo, ""},
        {{"dorinfo2.def"}, classic, DropFileKind::chain_txt, ""},
        {{"/home/wwiv/e/1/temp/chain.txt"},
         classic,
         DropFileKind::chain_txt,
         "/home/wwiv/e/1/temp/"},
        {{"/Home/WWIV/Temp1/Chain.Txt"}, classic, DropFileKind::chain_txt, "/Home/WWIV/Temp1/"},
        // The path is the argument as given: blanks and all.
        {{"/home/my bbs/node 1/chain.txt"},
         classic,
         DropFileKind::chain_txt,
         "/home/my bbs/node 1/"},
        {{"  ./chain.txt"}, classic, DropFileKind::chain_txt, "  ./"},
        {{"/bbs/temp/door.sys"}, classic, DropFileKind::door_sys, "/bbs/temp/"},
        {{"/bbs/temp/DORINFO1.DEF"}, classic, DropFileKind::dorinfo, "/bbs/temp/"},
        // The drop file the command line chooses decides, not the first path.
        {{"/a/chain.txt", "/b/door.sys"}, classic, DropFileKind::door_sys, "/b/"},
        {{"/a/door.sys", "CHAIN.TXT"}, classic, DropFileKind::door_sys, "/a/"},
        {{"/a/chain.txt", "CHAIN.TXT"}, classic, DropFileKind::chain_txt, ""},
        {{"/a/chain.txt", "/b/chain.txt"}, classic, DropFileKind::chain_txt, "/b/"},
        // An argument that only holds the name is no drop file named by path.
        {{"/a/chain.txt.bak"}, classic, DropFileKind::chain_txt, ""},
        {{"/a/dorinfo2.def"}, classic, DropFileKind::chain_txt, ""},
        {{"C:\\WWIV\\TEMP\\CHAIN.TXT"}, classic, DropFileKind::chain_txt, ""},
        // DOOR32.SYS is tested last, and only by the doors that look for it.
        {{"/sbbs/node1/door32.sys"}, every, DropFileKind::door32_sys, "/sbbs/node1/"},
        {{"/sbbs/node1/door32.sys"}, classic, DropFileKind::chain_txt, ""},
        {{"DOOR32.SYS", "/x/DORINFO1.DEF"}, every, DropFileKind::door32_sys, ""},
        {{"/n/chain.txt", "/n/door.sys", "/n/dorinfo1.def"}, every, DropFileKind::dorinfo, "/n/"},
        // --line= names the caller's line, never a drop file, wherever it stands.
        {{"CHAIN.TXT", "--line=tcp:127.0.0.1:4000"}, every, DropFileKind::chain_txt, ""},
        {{"--line=/dev/DOOR.SYS", "/n/chain.txt"}, classic, DropFileKind::chain_txt, "/n/"},
        {{"/n/door32.sys", "--line=/x/DORINFO1.DEF"}, every, DropFileKind::door32_sys, "/n/"},
    };
    for (const Case& c : cases) {
        door_context_reset();
        set_command_line(c.arguments);
        EXPECT_EQ(choose_drop_file(c.kinds), c.kind) << process_command_line();
        EXPECT_EQ(door.drop_file_directory, c.directory) << process_command_line();
    }
    process_set_arguments(0, nullptr);
    door_context_reset();
}

} // namespace
