// show_text_file of one file to the caller's line, set up as the statistics
// door sets up its line (port rate 115200 on COM2, the line from
// KESTREL_COM2, the sysop console from KESTREL_CONSOLE). run_bench.py plays
// the caller and times what arrives; this prints the call's own duration.
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/status_line.h"
#include "kestrel/platform/clock.h"
#include "kestrel/platform/console.h"
#include "kestrel/platform/process.h"
#include "kestrel/platform/signals.h"
#include "kestrel/serial/serial.h"
#include "kestrel/veldcom/door_lifecycle.h"
#include "kestrel/veldcom/text_file.h"

#include <chrono>
#include <cstdio>

using namespace kestrel;

namespace {

void set_up_like_the_door()
{
    door.baud_rate = 115200;
    door.port_number = 2;
    door.flow_control = 3;
    door.use_fossil = 1;
    door.data_bits = 8;
    door.ansi_enabled = FLAG_ON;
    door.direct_local_output = FLAG_ON;
    door.status_line_on = FLAG_ON;
    door.status_fg = 14;
    door.status_bg = 1;
    door_init();
    draw_status_line();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: text_file_bench FILE\n");
        return 2;
    }
    signals_install();
    clock_mark_start();
    console_open(ConsoleChoice::from_environment);
    set_up_like_the_door();

    const auto start = std::chrono::steady_clock::now();
    show_text_file(argv[1], 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    serial_close();
    process_finish();
    std::printf("show_text_file %.6f s\n", took.count());
    return 0;
}
