// A bulletins door: callers read the messages others left and leave their
// own, every node of the board on the same file. It shows what a door
// author reaches for first: the caller's terminal asked, a screen file
// chosen by it, a lightbar menu, colour text with door_printf, the message
// editor, a yes/no question in a pop-up window, a file that nodes share and
// the door's own log.
//
//   bulletins [DROP FILE] [BULLETINS DIRECTORY]   CHAIN.TXT, DOOR.SYS,
//                                                 DORINFO1.DEF or DOOR32.SYS,
//                                                 by name or path; the
//                                                 messages (bulletins.txt)
//                                                 and the screen (bulletins.ans
//                                                 or .asc) are kept in the
//                                                 directory named, else in the
//                                                 one the board starts the
//                                                 door in
#include <kestrel/door.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

using namespace kestrel;

namespace {

constexpr const char* DOOR_TITLE = "BULLETINS 1.00";
constexpr std::size_t MESSAGES_SHOWN = 5;
constexpr std::int16_t MESSAGE_LINES = 5;
constexpr std::int16_t LINE_LENGTH = 70;
// Between a message's author, its date and its lines: a caller cannot type
// it (the editor takes no control byte into the text).
constexpr char FIELD_END = '\t';

struct Message {
    std::string author;
    std::string date;
    std::vector<std::string> lines;
};

std::string in_directory(int argc, char** argv, const std::string& name)
{
    const std::vector<std::string> own = door_arguments(argc, argv);
    return own.empty() ? name : own.front() + "/" + name;
}

std::vector<std::string> fields_of(std::string_view line)
{
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = line.find(FIELD_END, start);
        fields.emplace_back(line.substr(start, end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

// The text of the file as plain characters: whatever a sysop's editor left
// in it, no control byte reaches the caller's terminal.
std::string printable(std::string_view text)
{
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F)
            shown += c;
    }
    return shown;
}

// The last messages, read under a shared lock: other nodes may read at the
// same time, but none is halfway through adding one.
std::vector<Message> last_messages(const std::string& path)
{
    std::vector<Message> messages;
    if (file_length(path) < 0)
        return messages;
    const FileHandle file = file_open_read(path);
    file_lock(file, FileLock::shared);
    while (!file_at_end(file)) {
        std::vector<std::string> fields = fields_of(file_read_line(file));
        if (fields.size() < 3)
            continue;
        messages.push_back({fields[0], fields[1], {fields.begin() + 2, fields.end()}});
        if (messages.size() > MESSAGES_SHOWN)
            messages.erase(messages.begin());
    }
    file_close(file);
    return messages;
}

// A message is one line of the file, appended whole under an exclusive
// lock: no node reads half of it, and a full disk leaves none of it.
void add_message(const std::string& path, const Message& message)
{
    std::string line = message.author + FIELD_END + message.date;
    for (const std::string& text : message.lines)
        line += FIELD_END + text;
    const FileHandle file = file_open_append(path);
    file_lock(file, FileLock::exclusive);
    file_append_whole(file, line + "\r\n");
    file_close(file);
}

void read_messages(const std::string& path)
{
    if (door.ansi_enabled)
        door_cls();
    const std::vector<Message> messages = last_messages(path);
    if (messages.empty())
        door_printf("`yellow`Nobody has left a message yet.`reset`\r\n");
    for (const Message& message : messages) {
        door_printf("`bright cyan`{}`reset` on {}:\r\n", printable(message.author), message.date);
        for (const std::string& line : message.lines)
            door_printf("  `white`{}`reset`\r\n", printable(line));
    }
    door_newline();
    press_any_key();
}

// The caller's message in the editor, below a line that says how to end it.
std::vector<std::string> typed_lines()
{
    if (door.ansi_enabled)
        door_printf("`yellow`Your message, up to {} lines: Ctrl-Z posts it, ESC drops it.`reset`",
                    MESSAGE_LINES);
    else
        door_printf("Your message, up to {} lines: /S alone on a line posts it, /A drops it.\r\n",
                    MESSAGE_LINES);
    MessageArea area;
    area.top = 3;
    area.bottom = 3 + MESSAGE_LINES;
    area.max_lines = MESSAGE_LINES;
    area.width = LINE_LENGTH;
    const EditedMessage message = edit_message(area);
    door_newline();
    return message.saved ? message.lines : std::vector<std::string>{};
}

// The question in a window over the message, which is back as it was once
// the caller has answered.
bool confirmed(std::string_view question)
{
    const DoorWindow window = window_open({11, 18, 15, 62, "Post it?"});
    if (door.ansi_enabled)
        door_locate(13, 20);
    const bool yes = door_yes_no(question, true);
    window_close(window);
    return yes;
}

// Today as mm-dd-yyyy, the way boards write dates.
std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[sizeof "mm-dd-yyyy"];
    std::strftime(text, sizeof text, "%m-%d-%Y", &local);
    return text;
}

void write_message(const std::string& path)
{
    if (door.ansi_enabled)
        door_cls();
    const std::vector<std::string> lines = typed_lines();
    if (lines.empty() || !confirmed("Post it for everyone to read"))
        return;
    add_message(path, {door.user_name.trimmed(), today(), lines});
    door_log(door.user_name.trimmed() + " left a message of " + std::to_string(lines.size()) +
             " lines");
    door_printf("`bright green`Your message is posted.`reset`\r\n");
    press_any_key();
}

enum Choice { READ, WRITE, LEAVE };

int main_menu()
{
    if (door.ansi_enabled)
        door_cls();
    door_printf("`bright white on blue`{:^40}`reset`\r\n", "The Bulletins");
    LightbarMenu menu;
    menu.top = 3;
    menu.left = 20;
    menu.items = {{"Read the bulletins", 'R'}, {"Leave a bulletin", 'L'}, {"Quit", 'Q'}};
    return lightbar_menu(menu);
}

void visit(const std::string& messages, const std::string& screen)
{
    door_log(door.user_name.trimmed() + " came in");
    // The screen's rows for the more prompt, and ANSI or UTF-8 where the
    // drop file does not know them.
    ask_caller_terminal();
    if (door.ansi_enabled)
        door_cls();
    show_screen_file(screen, MorePrompt::on);
    door_newline();
    press_any_key();
    for (;;) {
        const int choice = main_menu();
        if (choice == READ)
            read_messages(messages);
        else if (choice == WRITE)
            write_message(messages);
        else
            break;
    }
    door_log(door.user_name.trimmed() + " left");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string messages = in_directory(argc, argv, "bulletins.txt");
    const std::string screen = in_directory(argc, argv, "bulletins");
    return door_run(argc, argv, DOOR_TITLE, [&] { visit(messages, screen); });
}
