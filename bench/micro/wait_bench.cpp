// One pass of the key prompt's wait with nothing to read, the sleep left
// out: what the door costs a processor each time it looks for a key.
#include "bench/micro/drained_pty.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/door_context.h"
#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/wait.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/door_lifecycle.h"
#include "kestrel/veldcom/keys.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace kestrel;

namespace {

void BM_KeyWaitPassWithoutSleep(benchmark::State& state)
{
    DrainedPty caller;
    DrainedPty sysop;
    door_context_reset();
    serial_install_driver(nullptr);
    setenv("KESTREL_COM2", caller.name().c_str(), 1);
    setenv("KESTREL_CONSOLE", sysop.name().c_str(), 1);
    console_open(ConsoleChoice::from_environment);
    door.baud_rate = 115200;
    door.port_number = 2;
    door.direct_local_output = FLAG_ON;
    door_init();
    for (auto _ : state) {
        benchmark::DoNotOptimize(carrier_check(door.trap_events));
        benchmark::DoNotOptimize(door_inkey());
        wait_for_input(0);
    }
    serial_close();
    console_close();
    unsetenv("KESTREL_COM2");
    unsetenv("KESTREL_CONSOLE");
    door_context_reset();
}
BENCHMARK(BM_KeyWaitPassWithoutSleep);

} // namespace
