#include "kestrel/veldcom/text_file.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/wait.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/file_services.h"
#include "kestrel/veldcom/internal/file_play.h"
#include "kestrel/veldcom/internal/local_ansi.h"
#include "kestrel/veldcom/internal/output.h"
#include "kestrel/veldcom/key_waits.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/local_ansi.h"
#include "kestrel/veldcom/output.h"
#include "kestrel/veldcom/terminal_query.h"
#include "kestrel/veldcom/text_services.h"

namespace kestrel {

namespace {

constexpr std::int16_t SPACE_ABORTS = -1;
constexpr const char* MORE_PROMPT = "\x03"
                                    "2More: (C)ontinue, (S)top, (N)on-stop?\x03"
                                    "0";

void report_not_found(const std::string& name)
{
    door_print(COLOUR_CODE + std::string("2") + name + " " + COLOUR_CODE + "6NOT" + COLOUR_CODE +
               "2 Found!");
    door_beep();
    door_newline();
}

// A line longer than this is shown in pieces of this length, none lost.
constexpr std::size_t LONGEST_PIECE = 32767;

// The piece as the caller gets it: a lone LF (a file written on Linux) as
// CR LF. after_cr carries the last byte over, as a piece may end between
// the two.
std::string with_dos_line_ends(std::string_view piece, bool& after_cr)
{
    std::string bytes;
    bytes.reserve(piece.size() + 1);
    for (char c : piece) {
        if (c == '\n' && !after_cr)
            bytes.push_back('\r');
        bytes.push_back(c);
        after_cr = c == '\r';
    }
    return bytes;
}

// The caller's terminal interprets the file's sequences itself; the screen
// model gets each line through the door's own interpreter (part of a longer
// line without a line end), CONS: the bytes as printed text. A lone CR (a
// file that overprints, old Mac text) returns the cursor to column 1 on the
// local screen as on the caller's, without a new row.
void show_piece(const std::string& piece, bool& after_cr, bool last)
{
    const std::size_t text_end = piece.find_last_not_of("\r\n") + 1;
    const std::string_view text = std::string_view(piece).substr(0, text_end);
    const bool lone_cr = !piece.empty() && piece.back() == '\r';
    const bool ends_line = text_end < piece.size() || last;
    write_caller_then_local(with_dos_line_ends(piece, after_cr), [&] {
        if (lone_cr)
            local_ansi_draw(piece);
        else if (ends_line)
            local_ansi_print(text);
        else
            local_ansi_draw(text);
    });
}

// After a screenful: the caller says whether more comes. The prompt is
// erased again, so the file goes on from where it was.
bool caller_wants_more(bool& non_stop)
{
    door_print(MORE_PROMPT);
    const char answer = door_get_answer("CSN", 'C');
    erase_back(static_cast<std::int16_t>(strip_colour_codes(MORE_PROMPT).size()));
    non_stop = answer == 'N';
    return answer != 'S' && answer != '\0';
}

} // namespace

FilePlayEnd play_file(const std::string& name, const std::function<bool(const std::string&)>& stops,
                      int more_rows)
{
    const FileHandle file = file_open_read(name);
    bool after_cr = false;
    bool non_stop = more_rows <= 1;
    int rows_shown = 0;
    FilePlayEnd end;
    for (;;) {
        if (!carrier_check(door.trap_events))
            break;
        std::string key = door_inkey();
        if (!key.empty() && stops(key)) {
            end.key = std::move(key);
            break;
        }
        if (file_at_end(file)) {
            end.whole = true;
            break;
        }
        if (!non_stop && rows_shown >= more_rows - 1) {
            rows_shown = 0;
            if (!caller_wants_more(non_stop))
                break;
        }
        const std::string piece = file_read_piece(file, LONGEST_PIECE);
        show_piece(piece, after_cr, file_at_end(file));
        if (!piece.empty() && piece.back() == '\n')
            ++rows_shown;
    }
    // Closed on every way out, the lost carrier the trap let through included.
    file_close(file);
    return end;
}

void show_text_file(const std::string& name, std::int16_t space_aborts)
{
    if (!file_exists(name)) {
        report_not_found(name);
        return;
    }
    play_file(
        name, [&](const std::string& key) { return space_aborts == SPACE_ABORTS && key == " "; },
        0);
}

std::string screen_file_name(const std::string& base_name)
{
    const std::string ans = base_name + ".ans";
    const std::string asc = base_name + ".asc";
    const std::string& first = door.ansi_enabled ? ans : asc;
    const std::string& second = door.ansi_enabled ? asc : ans;
    if (file_exists(first))
        return first;
    return file_exists(second) ? second : std::string();
}

bool show_screen_file(const std::string& base_name, MorePrompt more)
{
    const std::string name = screen_file_name(base_name);
    if (name.empty()) {
        report_not_found(base_name);
        return false;
    }
    const int rows = more == MorePrompt::on ? caller_screen_rows() : 0;
    return play_file(
               name, [](const std::string&) { return false; }, rows)
        .whole;
}

void type_slowly(std::string_view text)
{
    if (!carrier_check(door.trap_events) || text.empty())
        return;
    for (char ch : text) {
        door_print(std::string_view(&ch, 1));
        // A sleep, not a wait for input: a key waiting unread must not
        // wake it over and over.
        wait_sleep(TYPE_SLOWLY_PAUSE_MS);
    }
}

} // namespace kestrel
