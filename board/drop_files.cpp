/*
 * Produces the name and text of a drop file by copying a fixed layout and overwriting chosen lines
 * with the caller's details. board_drop_file picks one builder per board; each builder sets its
 * lines by number, then joins them with that board's line ends. Values the caller always has go
 * through set_line, optional ones through set_given, which leaves the layout's line alone when
 * unset. Nothing here touches the disk. The layouts are built during static initialization, so
 * board_drop_file must not be called from another file's static initializer.
 */
#include "board/board_side.h"

#include <cstdio>
#include <type_traits>
#include <utility>

namespace kestrel {

namespace {

// Each layout is the file a real board wrote for a call, line for line.
const std::vector<std::string> WWIV5_CHAIN_TXT = {"2",
                                                  "NIGHT OWL",
                                                  "Zo Ravensworth",
                                                  "KD7XYZ",
                                                  "36",
                                                  "F",
                                                  "    100.00",
                                                  "Never.",
                                                  "80",
                                                  "25",
                                                  "10",
                                                  "0",
                                                  "0",
                                                  "1",
                                                  "1",
                                                  "     577.00",
                                                  "/opt/wwiv/gfiles",
                                                  "/opt/wwiv/data",
                                                  "inst-001.log",
                                                  "38400",
                                                  "1",
                                                  "My WWIV BBS",
                                                  "The New Sysop",
                                                  "83047",
                                                  "23",
                                                  "0",
                                                  "0",
                                                  "0",
                                                  "0",
                                                  "8N1",
                                                  "38400",
                                                  "7654",
                                                  "N",
                                                  "N",
                                                  "N",
                                                  "0",
                                                  "0"};

const std::vector<std::string> ENIGMA_DOOR_SYS = {"COM1:",
                                                  "57600",
                                                  "8",
                                                  "1",
                                                  "57600",
                                                  "Y",
                                                  "Y",
                                                  "Y",
                                                  "Y",
                                                  "Caller One",
                                                  "Testville",
                                                  "123-456-7890",
                                                  "123-456-7890",
                                                  "NOPE",
                                                  "30",
                                                  "17",
                                                  "12/25/26",
                                                  "15360",
                                                  "256",
                                                  "GR",
                                                  "25",
                                                  "N",
                                                  "1,2,3,4,5,6,7",
                                                  "1",
                                                  "01/01/99",
                                                  "2",
                                                  "Z",
                                                  "0",
                                                  "0",
                                                  "0",
                                                  "999999",
                                                  "01/01/80",
                                                  "X:\\MAIN\\",
                                                  "X:\\GEN\\",
                                                  "N/A",
                                                  "CallerOne",
                                                  "00:05",
                                                  "Y",
                                                  "Y",
                                                  "Y",
                                                  "7",
                                                  "256",
                                                  "07/07/90",
                                                  "11:09",
                                                  "11:09",
                                                  "9999",
                                                  "0",
                                                  "0",
                                                  "0",
                                                  "None",
                                                  "0",
                                                  "0"};

const std::vector<std::string> ENIGMA_DORINFO1_DEF = {
    "KESTREL Test Board", "N/A",       "N/A", "COM1", "57600", "0", "CallerOne",
    "CallerOne",          "Testville", "2",   "30",   "546",   "-1"};

const std::vector<std::string> ENIGMA_DOOR32_SYS = {
    "2",   "-1", "115200", "KESTREL Test Board", "2", "Caller One", "CallerOne", "30",
    "546", "1",  "1"};

// Line numbers from 1, as the drop files' descriptions count them.
void set_line(std::vector<std::string>& lines, std::size_t number, const std::string& text)
{
    // at() makes a number outside the layout throw std::out_of_range instead of writing past the
    // vector; number 0 wraps to a huge index and throws too.
    lines.at(number - 1) = text;
}

// Value is deduced from the optional, so the same call serves the int and the std::string fields
// of BoardCaller.
template <typename Value>
void set_given(std::vector<std::string>& lines, std::size_t number,
               const std::optional<Value>& value)
{
    if (!value)
        return;
    // The choice is made at compile time because std::to_string takes no std::string; with a plain
    // if, the string case would not compile.
    if constexpr (std::is_same_v<Value, std::string>)
        set_line(lines, number, *value);
    else
        set_line(lines, number, std::to_string(*value));
}

// A name as "first" and "last" at its first blank.
std::pair<std::string, std::string> first_and_last(const std::string& name)
{
    const std::size_t blank = name.find(' ');
    // "The New Sysop" gives "The" and "New Sysop"; "Sysop" gives "Sysop" and an empty last name.
    // The npos test is needed because npos + 1 wraps to 0, which would repeat the whole name as
    // the last name.
    return {name.substr(0, blank), blank == std::string::npos ? "" : name.substr(blank + 1)};
}

std::string seconds_as_wwiv_writes_them(int minutes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%11.2f", minutes * 60.0);
    return text;
}

// WWIV 5 on Linux ends its lines in LF, but the rate's (line 20) in CR LF.
std::string wwiv5_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t number = 1; number <= lines.size(); ++number)
        text += lines[number - 1] + (number == 20 ? "\r\n" : "\n");
    return text;
}

DropFile chain_txt(const BoardCaller& caller, const std::filesystem::path& node_directory)
{
    // A copy, so one call's values never show up in the next call's file.
    std::vector<std::string> lines = WWIV5_CHAIN_TXT;
    char log_name[32];
    // Padded to at least three digits: node 1 gives inst-001.log, and node 1234 gives
    // inst-1234.log with nothing cut.
    std::snprintf(log_name, sizeof log_name, "inst-%03d.log", caller.node_number);
    set_line(lines, 2, caller.alias);
    set_line(lines, 3, caller.user_name);
    set_line(lines, 14, caller.ansi ? "1" : "0");
    set_line(lines, 16, seconds_as_wwiv_writes_them(caller.minutes));
    // Only the paths are written here; the folders are not created. They replace the layout's own
    // paths, so the door looks under this call's node folder.
    set_line(lines, 17, (node_directory / "gfiles").string());
    set_line(lines, 18, (node_directory / "data").string());
    set_line(lines, 19, log_name);
    set_given(lines, 1, caller.user_number);
    set_given(lines, 10, caller.rows);
    set_given(lines, 11, caller.security);
    set_given(lines, 20, caller.rate);
    set_given(lines, 22, caller.board_name);
    set_given(lines, 23, caller.sysop_name);
    set_given(lines, 31, caller.rate);
    return {"chain.txt", wwiv5_lines(lines)};
}

DropFile door_sys(const BoardCaller& caller)
{
    std::vector<std::string> lines = ENIGMA_DOOR_SYS;
    set_line(lines, 4, std::to_string(caller.node_number));
    set_line(lines, 10, caller.user_name);
    // Both lines come from the same minutes, so they cannot disagree: 60 minutes give 3600 here
    // and 60 on the next line.
    set_line(lines, 18, std::to_string(caller.minutes * 60));
    set_line(lines, 19, std::to_string(caller.minutes));
    set_line(lines, 20, caller.ansi ? "GR" : "NG");
    set_line(lines, 36, caller.alias);
    set_given(lines, 2, caller.rate);
    set_given(lines, 15, caller.security);
    set_given(lines, 21, caller.rows);
    set_given(lines, 26, caller.user_number);
    return {"DOOR.SYS", crlf_lines(lines)};
}

// ENiGMA½ writes the caller's handle as both first and last name.
DropFile dorinfo1_def(const BoardCaller& caller)
{
    std::vector<std::string> lines = ENIGMA_DORINFO1_DEF;
    set_line(lines, 7, caller.alias);
    set_line(lines, 8, caller.alias);
    set_given(lines, 1, caller.board_name);
    if (caller.sysop_name) {
        const auto [sysop_first, sysop_last] = first_and_last(*caller.sysop_name);
        set_line(lines, 2, sysop_first);
        set_line(lines, 3, sysop_last);
    }
    set_given(lines, 5, caller.rate);
    set_given(lines, 11, caller.security);
    // The ANSI mark differs by file: "2" or "0" here, "1" or "0" in chain.txt and door32.sys, "GR"
    // or "NG" in DOOR.SYS.
    set_line(lines, 10, caller.ansi ? "2" : "0");
    set_line(lines, 12, std::to_string(caller.minutes));
    return {"DORINFO1.DEF", crlf_lines(lines)};
}

DropFile door32_sys(const BoardCaller& caller, const Door32Line& line)
{
    std::vector<std::string> lines = ENIGMA_DOOR32_SYS;
    // Copied as text without a check, so the caller of board_drop_file must supply a type and a
    // handle that belong together.
    set_line(lines, 1, line.comm_type);
    set_line(lines, 2, line.handle);
    set_line(lines, 6, caller.user_name);
    set_line(lines, 7, caller.alias);
    set_line(lines, 9, std::to_string(caller.minutes));
    set_line(lines, 10, caller.ansi ? "1" : "0");
    set_line(lines, 11, std::to_string(caller.node_number));
    set_given(lines, 3, caller.rate);
    set_given(lines, 4, caller.board_name);
    set_given(lines, 5, caller.user_number);
    set_given(lines, 8, caller.security);
    // In lower case, unlike DOOR.SYS and DORINFO1.DEF; on a case-sensitive file system the
    // spelling decides which file a door finds.
    return {"door32.sys", crlf_lines(lines)};
}

} // namespace

// node_directory matters only for WWIV and line only for DOOR32.SYS; the other layouts ignore
// them.
DropFile board_drop_file(Board board, const BoardCaller& caller,
                         const std::filesystem::path& node_directory, const Door32Line& line)
{
    switch (board) {
    case Board::wwiv:
        return chain_txt(caller, node_directory);
    case Board::door_sys:
        return door_sys(caller);
    case Board::dorinfo:
        return dorinfo1_def(caller);
    case Board::door32:
        // Leaves the switch for the return below it, so every path returns a file. With no default
        // label, a compiler can warn when a new Board value has no case.
        break;
    }
    return door32_sys(caller, line);
}

// The last line gets its CR LF too, and an empty list gives an empty text.
std::string crlf_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace kestrel
