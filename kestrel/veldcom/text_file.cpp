#include "kestrel/veldcom/text_file.h"
#include "kestrel/veldcom/internal/local_ansi.h"
#include "kestrel/veldcom/internal/output.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/wait.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/file_services.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/local_ansi.h"
#include "kestrel/veldcom/output.h"

namespace kestrel {

namespace {

constexpr std::int16_t SPACE_ABORTS = -1;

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

bool stop_requested(std::int16_t space_aborts)
{
    const std::string key = door_inkey();
    return space_aborts == SPACE_ABORTS && key == " ";
}

} // namespace

void show_text_file(const std::string& name, std::int16_t space_aborts)
{
    if (!file_exists(name)) {
        report_not_found(name);
        return;
    }
    const FileHandle file = file_open_read(name);
    bool after_cr = false;
    for (;;) {
        if (!carrier_check(door.trap_events))
            break;
        if (stop_requested(space_aborts) || file_at_end(file))
            break;
        const std::string piece = file_read_piece(file, LONGEST_PIECE);
        show_piece(piece, after_cr, file_at_end(file));
    }
    // Closed on every way out, the lost carrier the trap let through included.
    file_close(file);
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
