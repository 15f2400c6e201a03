// Drop files as boards of today write them (tests/fixtures/dropfiles), read
// to the values the sysop of each board would expect.
#include "kestrel/doormdm/chain_txt.h"
#include "kestrel/doormdm/door32_sys.h"
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/door_sys.h"
#include "kestrel/doormdm/dorinfo.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "support/door_test.h"
#include "support/pty_pair.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

using namespace kestrel;

namespace {

const std::filesystem::path FIXTURES =
    std::filesystem::path(KESTREL_SOURCE_DIR) / "tests" / "fixtures" / "dropfiles";

// Every field a drop file can feed, one per line, so a mismatch names itself.
std::string fed_fields(const DoorContext& c)
{
    std::ostringstream out;
    out << "user_name [" << c.user_name.str() << "]\n"
        << "real_name [" << c.real_name.str() << "]\n"
        << "bbs_name [" << c.bbs_name.str() << "]\n"
        << "sysop_name [" << c.sysop_name.str() << "]\n"
        << "security_level " << c.security_level << "\n"
        << "download_count " << c.download_count << "\n"
        << "upload_count " << c.upload_count << "\n"
        << "age " << c.age << "\n"
        << "sex " << c.sex << "\n"
        << "caller_ansi " << c.caller_ansi << "\n"
        << "node_number " << c.node_number << "\n"
        << "caller_baud " << c.caller_baud << "\n"
        << "port_speed " << c.port_speed << "\n"
        << "screen_lines " << c.screen_lines << "\n"
        << "screen_width " << c.screen_width << "\n"
        << "com_port " << c.com_port << "\n"
        << "seconds_left " << c.seconds_left << "\n"
        << "line_value [" << c.line_value << "]\n";
    return out.str();
}

void read_dorinfo1()
{
    read_dorinfo(1);
}

// The caller of both Synchronet files.
void synchronet_caller(DoorContext& c)
{
    c.caller_baud = 38400;
    c.real_name = "Tom Alder";
    c.user_name = "GREYWING";
    c.security_level = 60;
    c.seconds_left = 2700;
    c.caller_ansi = -1;
    c.node_number = 3;
}

// Synchronet 3.22a's sysop, as its own drop files have him.
void sam_sysop(DoorContext& c)
{
    c.caller_baud = 38400;
    c.real_name = "Sam Sysop";
    c.user_name = "Sysop";
    c.security_level = 99;
    c.seconds_left = 546 * 60;
    c.caller_ansi = -1;
    c.node_number = 1;
}

struct Fixture {
    std::string file; // below FIXTURES, named as the board names it
    std::function<void()> read;
    std::function<void(DoorContext&)> expected;
    std::optional<std::string> kestrel_line = std::nullopt; // as the sysop sets it
};

// The caller of WWIV 5's chain.txt, as the real board wrote it.
void wwiv5_chain_caller(DoorContext& c)
{
    c.user_name = "NIGHT OWL";
    c.real_name = "Zo Ravensworth";
    c.age = 36;
    c.sex = 2;
    c.screen_width = 80;
    c.screen_lines = 25;
    c.security_level = 10;
    c.caller_ansi = 1;
    c.seconds_left = 577;
    c.caller_baud = 38400;
    c.com_port = 1;
    c.bbs_name = "My WWIV BBS";
    c.sysop_name = "The New Sysop";
    c.upload_count = 0;
    c.download_count = 0;
    c.port_speed = 38400;
}

const Fixture FIXTURE_FILES[] = {
    // WWIV 5.9 on Linux, a telnet caller: 37 lines, LF but for line 20's CR LF.
    {"wwiv5/chain.txt", read_chain_txt, wwiv5_chain_caller},
    // The same at the sysop's local logon: "KB" as the rate.
    {"wwiv5-local-logon/chain.txt", read_chain_txt,
     [](DoorContext& c) {
         wwiv5_chain_caller(c);
         c.caller_baud = 0;
     }},
    // Its door.sys names COM1 at 38400; 480 seconds in line 18.
    {"wwiv5/door.sys", read_door_sys,
     [](DoorContext& c) {
         c.com_port = 1;
         c.caller_baud = 38400;
         c.node_number = 1;
         c.port_speed = 38400;
         c.user_name = "Zo Ravensworth";
         c.real_name = "Zo Ravensworth";
         c.security_level = 10;
         c.seconds_left = 480;
         c.caller_ansi = -1;
         c.screen_width = 25;
         c.upload_count = 0;
         c.download_count = 0;
     }},
    // CR LF, line 3 empty, the rate with its format, minutes in line 12.
    {"wwiv5/dorinfo1.def", read_dorinfo1,
     [](DoorContext& c) {
         c.bbs_name = "My WWIV BBS";
         c.sysop_name = "The New Sysop";
         c.com_port = 1;
         c.caller_baud = 38400;
         c.user_name = "NIGHT OWL";
         c.caller_ansi = -1;
         c.security_level = 10;
         c.seconds_left = 480;
     }},
    // Comm type 0 for a telnet caller, the socket (4) on line 2, and the
    // seconds where minutes belong: read as written. Descriptor 4 is no
    // socket here, so the run is local.
    {"wwiv5/door32.sys", read_door32_sys,
     [](DoorContext& c) {
         c.caller_baud = 38400;
         c.real_name = "Zo Ravensworth";
         c.user_name = "NIGHT OWL";
         c.security_level = 10;
         c.seconds_left = 28800;
         c.caller_ansi = -1;
         c.node_number = 1;
     }},
    // ENiGMA: comm type 2 with handle -1 (the caller on standard
    // input/output), 115200, CR LF, 546 minutes.
    {"enigma/door32.sys", read_door32_sys,
     [](DoorContext& c) {
         c.caller_baud = 115200;
         c.real_name = "Caller One";
         c.user_name = "CallerOne";
         c.security_level = 30;
         c.seconds_left = 32760;
         c.caller_ansi = -1;
         c.node_number = 1;
         c.line_value = "stdio";
     }},
    // Its 52-line DOOR.SYS: COM1: at 57600, the real name on line 10.
    {"enigma/DOOR.SYS", read_door_sys,
     [](DoorContext& c) {
         c.com_port = 1;
         c.caller_baud = 57600;
         c.node_number = 1;
         c.port_speed = 57600;
         c.user_name = "Caller One";
         c.real_name = "Caller One";
         c.security_level = 30;
         c.seconds_left = 15360;
         c.caller_ansi = -1;
         c.screen_width = 25;
         c.upload_count = 0;
         c.download_count = 0;
     }},
    // Its DORINFO1.DEF: the handle as first and last name, the rate alone.
    {"enigma/DORINFO1.DEF", read_dorinfo1,
     [](DoorContext& c) {
         c.bbs_name = "KESTREL Test Board";
         c.sysop_name = "N/A N/A";
         c.com_port = 1;
         c.caller_baud = 57600;
         c.user_name = "CallerOne CallerOne";
         c.caller_ansi = -1;
         c.security_level = 30;
         c.seconds_left = 32760;
     }},
    // The old 31-line DOOR.SYS: a 2400 caller on a port locked at 19200.
    {"door-sys-31-lines/DOOR.SYS", read_door_sys,
     [](DoorContext& c) {
         c.com_port = 2;
         c.caller_baud = 2400;
         c.node_number = 3;
         c.port_speed = 19200;
         c.user_name = "JOHN SMITH";
         c.real_name = "JOHN SMITH";
         c.security_level = 110;
         c.seconds_left = 2700;
         c.caller_ansi = -1;
         c.screen_width = 23;
         c.upload_count = 5;
         c.download_count = 31;
     }},
    // The 52-line DOOR.SYS, no line end after its last line.
    {"door-sys-52-lines/DOOR.SYS", read_door_sys,
     [](DoorContext& c) {
         c.com_port = 1;
         c.caller_baud = 14400;
         c.node_number = 2;
         c.port_speed = 38400;
         c.user_name = "Alice Marsh";
         c.real_name = "Alice Marsh";
         c.security_level = 50;
         c.seconds_left = 1800;
         c.caller_ansi = -1;
         c.screen_width = 25;
         c.upload_count = 9;
         c.download_count = 120;
     }},
    // A local logon: COM0: and rate 0 on a board whose port is locked at 38400.
    {"door-sys-local/DOOR.SYS", read_door_sys,
     [](DoorContext& c) {
         c.com_port = 0;
         c.caller_baud = 0;
         c.node_number = 1;
         c.port_speed = 38400;
         c.user_name = "DAVE HOLLIS";
         c.real_name = "DAVE HOLLIS";
         c.security_level = 255;
         c.seconds_left = 5400;
         c.caller_ansi = -1;
         c.screen_width = 25;
         c.upload_count = 14;
         c.download_count = 2;
     }},
    // The whole sysop name on line 2, line 3 empty, no line end after line 12.
    {"dorinfo-sysop-on-one-line/DORINFO1.DEF", read_dorinfo1,
     [](DoorContext& c) {
         c.bbs_name = "KESTREL'S NEST BBS";
         c.sysop_name = "Mara Quill";
         c.com_port = 1;
         c.caller_baud = 38400;
         c.user_name = "JOHN SMITH";
         c.caller_ansi = -1;
         c.security_level = 110;
         c.seconds_left = 2700;
     }},
    // A local logon: COM0 and "0 BAUD"; graphics 2 (AVATAR) counts as ANSI.
    {"dorinfo-local/DORINFO1.DEF", read_dorinfo1,
     [](DoorContext& c) {
         c.bbs_name = "The Rusty Anchor";
         c.sysop_name = "Dave Hollis";
         c.com_port = 0;
         c.caller_baud = 0;
         c.user_name = "Dave Hollis";
         c.caller_ansi = -1;
         c.security_level = 255;
         c.seconds_left = 7200;
     }},
    // Lower-case name, LF line ends, the rate alone on line 5.
    {"dorinfo-rate-alone/dorinfo1.def", read_dorinfo1,
     [](DoorContext& c) {
         c.bbs_name = "The Rusty Anchor";
         c.sysop_name = "Dave Hollis";
         c.com_port = 1;
         c.caller_baud = 115200;
         c.user_name = "Alice Marsh";
         c.caller_ansi = -1;
         c.security_level = 50;
         c.seconds_left = 1800;
     }},
    // Synchronet: the board's relay socket for a telnet caller, telnet
    // already out of it, so a plain one; its version with two blanks, LF
    // line ends.
    {"synchronet-telnet/door32.sys", read_door32_sys,
     [](DoorContext& c) {
         synchronet_caller(c);
         c.line_value = "fd:1424";
     }},
    // Synchronet 3.22a's own: a socket door's relay, and a standard I/O door
    // that the command line's --line=stdio puts on standard input/output.
    {"synchronet/door32-socket/door32.sys", read_door32_sys,
     [](DoorContext& c) {
         sam_sysop(c);
         c.line_value = "fd:12";
     }},
    {"synchronet/door32-stdio/door32.sys", read_door32_sys, sam_sysop},
    {"synchronet/door32-stdio-shell/door32.sys", read_door32_sys,
     [](DoorContext& c) {
         sam_sysop(c);
         c.line_value = "stdio";
     },
     "stdio"},
    // Synchronet's stdio doors get comm type 0: local, unless the sysop says
    // the caller is on standard input/output.
    {"synchronet-stdio/door32.sys", read_door32_sys, synchronet_caller},
    {"synchronet-stdio/door32.sys", read_door32_sys,
     [](DoorContext& c) {
         synchronet_caller(c);
         c.line_value = "stdio";
     },
     "stdio"},
    // Mystic: telnet on descriptor 0.
    {"mystic-telnet/DOOR32.SYS", read_door32_sys,
     [](DoorContext& c) {
         c.caller_baud = 115200;
         c.real_name = "Dave Hollis";
         c.user_name = "Dave Hollis";
         c.security_level = 255;
         c.seconds_left = 86400;
         c.caller_ansi = -1;
         c.node_number = 1;
         c.line_value = "telnet:0";
     }},
};

class RealDropFilesTest : public DoorTest {};

TEST_F(RealDropFilesTest, EachReadsToTheValuesItsBoardMeant)
{
    for (const Fixture& fixture : FIXTURE_FILES) {
        reset_door_state();
        for (const auto& old : std::filesystem::directory_iterator(scratch.path()))
            std::filesystem::remove(old.path());
        const std::filesystem::path source = FIXTURES / fixture.file;
        std::filesystem::copy_file(source, scratch.path() / source.filename());

        const ScopedEnv line("KESTREL_LINE", fixture.kestrel_line);
        fixture.read();

        DoorContext expected;
        fixture.expected(expected);
        EXPECT_EQ(fed_fields(door), fed_fields(expected))
            << fixture.file << " KESTREL_LINE=" << fixture.kestrel_line.value_or("(unset)");
        EXPECT_EQ(files_open_count(), 0) << fixture.file;
    }
}

} // namespace
