/*
 * Chooses the door's line and local output through fields of the shared door context. Rate, port
 * and ANSI flag are set before door_init runs, and AnsiLineTest sets its own only after the base
 * SetUp.
 */
#include "support/door_modes.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/veldcom/door_lifecycle.h"

namespace kestrel {

void open_scripted_line()
{
    door.baud_rate = 2400;
    door.port_number = 2;
    door.data_bits = 8;
    door_init();
}

void run_locally()
{
    door.baud_rate = 0;
    door_init();
}

void use_local_output(LocalOutput method)
{
    door.direct_local_output = method == LocalOutput::direct ? FLAG_ON : FLAG_OFF;
}

const char* local_output_name(LocalOutput method)
{
    return method == LocalOutput::direct ? "direct" : "console";
}

void AnsiLineTest::SetUp()
{
    DoorTest::SetUp();
    door.ansi_enabled = FLAG_ON;
    door.direct_local_output = FLAG_ON;
    open_scripted_line();
}

} // namespace kestrel
