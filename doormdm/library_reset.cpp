#include "doormdm/library_reset.h"

#include "doormdm/door_context.h"
#include "platform/clock.h"
#include "platform/cons_device.h"
#include "platform/console.h"
#include "platform/failures.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/wait.h"
#include "serial/linux_driver.h"
#include "serial/serial.h"
#include "serial/serial_keys.h"
#include "veldcom/local_ansi.h"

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
