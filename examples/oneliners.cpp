// A one-liners wall, the kind of door boards have long run at log-on: the
// caller reads the last lines callers left, may add one, and leaves.
//
// The wall is one text file that every node of the board reads and appends
// to, maybe at the same moment. So each line is added whole (or, on a full
// disk, not at all) under an exclusive lock, and the wall is read under a
// shared lock: no caller sees a line half written, and no line is lost,
// torn or mixed into another.
//
//   oneliners [DROP FILE] [WALL DIRECTORY]    CHAIN.TXT, DOOR.SYS, DORINFO1.DEF
//                                             or DOOR32.SYS, by name or path;
//                                             the wall's file oneliners.txt is
//                                             kept in the directory named, else
//                                             in the one the board starts the
//                                             door in; the drop file and
//                                             --line= may stand anywhere
#include <kestrel/door.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

using namespace kestrel;

namespace {

constexpr const char* DOOR_TITLE = "ONE-LINERS 1.00";
constexpr const char* WALL_NAME = "oneliners.txt";
constexpr std::size_t LINES_SHOWN = 10;
// The author (30 characters at most), ": " and the text fit in 79 columns.
constexpr std::int16_t TEXT_LENGTH = 45;
constexpr std::size_t ROW_WIDTH = 79;
// Between a line's author and its text. A caller cannot type it: the
// editor's default set of characters has no control byte.
constexpr char AUTHOR_END = '\t';

std::string wall_path(int argc, char** argv)
{
    const std::vector<std::string> own = door_arguments(argc, argv);
    return own.empty() ? std::string(WALL_NAME) : own.front() + "/" + WALL_NAME;
}

// The last lines of the wall, read under a shared lock: other nodes may read
// at the same time, but none is halfway through adding a line.
std::deque<std::string> last_lines(const std::string& wall_path)
{
    std::deque<std::string> lines;
    if (file_length(wall_path) < 0)
        return lines; // nobody has written on the wall yet
    const FileHandle wall = file_open_read(wall_path);
    file_lock(wall, FileLock::shared);
    while (!file_at_end(wall)) {
        lines.push_back(file_read_line(wall));
        if (lines.size() > LINES_SHOWN)
            lines.pop_front();
    }
    file_close(wall);
    return lines;
}

// The whole line under an exclusive lock: no other node reads it half
// written or adds its own in the middle of it, and on a full disk it is
// added whole or not at all, so the next caller's line starts a line.
void add_line(const std::string& wall_path, const std::string& text)
{
    const FileHandle wall = file_open_append(wall_path);
    file_lock(wall, FileLock::exclusive);
    file_append_whole(wall, door.user_name.trimmed() + AUTHOR_END + text + "\r\n");
    file_close(wall);
}

// The file is the sysop's to edit too: whatever it holds is shown as plain
// text, so no colour code or control byte reaches the caller's terminal.
std::string printable(std::string_view text, std::size_t width)
{
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F && shown.size() < width)
            shown += c;
    }
    return shown;
}

void show_line(const std::string& line)
{
    const std::size_t end = line.find(AUTHOR_END);
    const std::string author =
        end == std::string::npos ? std::string() : printable(line.substr(0, end), 30);
    const std::string_view text =
        end == std::string::npos ? std::string_view(line) : std::string_view(line).substr(end + 1);
    door_print(COLOUR_BRIGHT_CYAN + author + ": " + COLOUR_WHITE +
               printable(text, ROW_WIDTH - author.size() - 2) + COLOUR_GREY);
    door_newline();
}

void show_wall(const std::string& wall_path)
{
    if (door.ansi_enabled)
        door_cls();
    door_print(centre_text(COLOUR_WHITE_ON_BLUE + " The One-Liners Wall " + COLOUR_GREY));
    door_newlines(2);
    const std::deque<std::string> lines = last_lines(wall_path);
    if (lines.empty()) {
        door_print("Nobody has written on the wall yet. Be the first!");
        door_newline();
    }
    for (const std::string& line : lines)
        show_line(line);
    door_newline();
}

bool caller_wants_to_add()
{
    const std::string answer = field_input(
        "", COLOUR_YELLOW + "Add a line of your own (Y/N)?" + COLOUR_GREY, SINGLE_KEY, "YyNn");
    return answer == "Y" || answer == "y";
}

// What the caller types from the editor's default set, without trailing blanks.
std::string caller_line()
{
    const std::string text =
        field_input("", COLOUR_YELLOW + "Your line:" + COLOUR_GREY, TEXT_LENGTH);
    door_newline();
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

void visit_the_wall(const std::string& wall_path)
{
    show_wall(wall_path);
    if (!caller_wants_to_add())
        return;
    const std::string text = caller_line();
    if (text.empty())
        return;
    add_line(wall_path, text);
    show_wall(wall_path);
    door_print(COLOUR_YELLOW + "Your line is on the wall." + COLOUR_GREY);
    door_newline();
    press_any_key();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string wall = wall_path(argc, argv);
    return door_run(argc, argv, DOOR_TITLE, [&wall] { visit_the_wall(wall); });
}
