#include "kestrel/veldcom/text_file.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/wait.h"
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

// The caller's terminal interprets the file's sequences itself; the screen
// model gets them through the door's own interpreter, CONS: as printed text.
void show_item(const std::string& item)
{
    write_caller_then_local(item, [&item] { local_ansi_print(item); });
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
    for (;;) {
        if (!carrier_check(door.trap_events))
            break;
        if (stop_requested(space_aborts) || file_at_end(file))
            break;
        show_item(file_read_item(file));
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
