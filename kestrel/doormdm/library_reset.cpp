#include "kestrel/doormdm/library_reset.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/clock.h"
#include "kestrel/platform/cons_device.h"
#include "kestrel/platform/console.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/keyboard.h"
#include "kestrel/platform/process.h"
#include "kestrel/platform/random.h"
#include "kestrel/platform/screen.h"
#include "kestrel/platform/signals.h"
#include "kestrel/platform/wait.h"
#include "kestrel/serial/linux_driver.h"
#include "kestrel/serial/serial.h"
#include "kestrel/serial/serial_keys.h"
#include "kestrel/veldcom/local_ansi.h"

namespace kestrel {

void library_reset()
{
    // From the top down: a layer's reset may still use the layers below it
    // (closing the line unregisters it from the wait), and the restores the
    // platform keeps are forgotten last, once nothing is left to restore.
    door_context_reset();
    local_ansi_reset();
    linux_driver_reset();
    serial_keys_reset();
    serial_reset();
    line_choice_reset();
    files_reset();
    console_reset();
    keyboard_reset();
    cons_reset();
    screen_reset();
    clock_reset();
    random_reset();
    failures_reset();
    signals_reset();
    wait_reset();
    process_reset();
}

} // namespace kestrel
