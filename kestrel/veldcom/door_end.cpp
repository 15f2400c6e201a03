#include "kestrel/veldcom/door_end.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/failures.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/internal/door_end.h"

namespace kestrel {

namespace {

constexpr const char* CARRIER_DROPPED = "(**CARRIER DROPPED**)";
constexpr int CARRIER_DROPPED_COLOUR = 12;
constexpr int NORMAL_COLOUR = 7;

} // namespace

void door_shutdown()
{
    // Once only: a door that caught the end and called again ends as it did.
    end_door_again_if_ended();
    if (door.port_state == "OPEN")
        serial_close();
    files_close_all();
    screen_show_cursor(false);
    process_finish();
    // The door may still save its data after the end: a request to end no
    // longer stops its file operations.
    files_set_end_action(nullptr);
    end_door(0);
}

void end_on_carrier_loss()
{
    const int background = local_screen().background;
    screen_set_colour(CARRIER_DROPPED_COLOUR, background);
    screen_newline();
    screen_write(centre_text(CARRIER_DROPPED));
    screen_set_colour(NORMAL_COLOUR, background);
    files_close_all();
    door_shutdown();
}

} // namespace kestrel
