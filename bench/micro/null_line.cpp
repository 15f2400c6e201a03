/*
 * Replaces the serial driver with functions that do no input or output; both send functions add to
 * one counter, which null_line_install zeroes and null_line_bytes reads.
 */
#include "bench/micro/null_line.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/door_context.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/veldcom/door_lifecycle.h"
#include "kestrel/veldcom/internal/local_ansi.h"
#include "kestrel/veldcom/local_ansi.h"

namespace kestrel {

namespace {

std::uint64_t taken = 0;

void open_line(std::int16_t, std::int16_t&, std::int16_t, std::int16_t, std::int32_t, std::int16_t,
               std::int16_t)
{
}

void do_nothing() {}

std::int16_t nothing_waiting()
{
    return 0;
}

std::int16_t take_byte(std::int16_t)
{
    ++taken;
    return -1;
}

std::size_t take_bytes(std::string_view bytes)
{
    taken += bytes.size();
    return bytes.size();
}

void set_nothing(std::int16_t) {}

// Filled by position: several slots share a signature and a function, so the compiler would not
// notice two of them swapped.
const SerialDriver NULL_LINE = {
    open_line,       do_nothing,  nothing_waiting, nothing_waiting, take_byte,  set_nothing,
    nothing_waiting, set_nothing, nothing_waiting, do_nothing,      take_bytes,
};

} // namespace

void null_line_install()
{
    door_context_reset();
    screen_reset();
    local_ansi_state = LocalAnsiState{};
    // Installed before door_init, so the door is started on this driver.
    serial_install_driver(&NULL_LINE);
    door.baud_rate = 115200;
    door.port_number = 2;
    door.ansi_enabled = FLAG_ON;
    door.direct_local_output = FLAG_ON;
    door.status_line_on = FLAG_ON;
    door_init();
    // Zeroed last, so anything sent while door_init ran is left out of the count.
    taken = 0;
}

void null_line_remove()
{
    serial_install_driver(nullptr);
    door_context_reset();
}

std::uint64_t null_line_bytes()
{
    return taken;
}

} // namespace kestrel
