// The drop file a board writes for its caller, laid out as the real boards
// write it (WWIV 5's chain.txt; DOOR.SYS, DORINFO1.DEF and DOOR32.SYS as
// ENiGMA writes them), with the caller's own fields filled in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrel {

enum class Board { wwiv, door_sys, dorinfo, door32 };

struct BoardCaller {
    std::string user_name = "Caller One";
    std::string alias = "Caller One";
    int minutes = 60;
    bool ansi = true;
    int node_number = 1;
};

// What DOOR32.SYS says of the caller's line (its first two lines).
struct Door32Line {
    std::string comm_type = "2";
    std::string handle = "-1";
};

struct DropFile {
    std::string name; // as the board names it in the node directory
    std::string text;
};

// node_directory holds the drop file; WWIV's chain.txt names its data/ and
// gfiles/ folders as the board's data and text directories.
DropFile board_drop_file(Board board, const BoardCaller& caller,
                         const std::filesystem::path& node_directory, const Door32Line& line);

// The lines, each ended by CR LF.
std::string crlf_lines(const std::vector<std::string>& lines);

} // namespace kestrel
