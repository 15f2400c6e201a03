#include "kestrel/doormdm/internal/library_reset.h"
#include "kestrel/doormdm/internal/door_context.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/cons_device.h"
#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/failures.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/platform/internal/memory_files.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/random.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/platform/internal/signals.h"
#include "kestrel/platform/internal/wait.h"
#include "kestrel/serial/internal/linux_driver.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/serial/internal/serial_keys.h"
#include "kestrel/veldcom/internal/local_ansi.h"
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
    memory_files_reset();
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
