// door_print and remote_send: the path of every byte the caller receives.
#include "bench/micro/drained_pty.h"
#include "bench/micro/null_line.h"
#include "bench/micro/sample_texts.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/veldcom/door_lifecycle.h"
#include "kestrel/veldcom/output.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace kestrel;

namespace {

void report_caller_bytes(benchmark::State& state, std::size_t text_bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_bytes));
    state.counters["caller_bytes_per_call"] =
        static_cast<double>(null_line_bytes()) / static_cast<double>(state.iterations());
}

void BM_DoorPrintColourCodedLine(benchmark::State& state)
{
    null_line_install();
    for (auto _ : state)
        door_print(COLOUR_CODED_LINE);
    report_caller_bytes(state, COLOUR_CODED_LINE.size());
    null_line_remove();
}
BENCHMARK(BM_DoorPrintColourCodedLine);

void BM_RemoteSendPlainLine(benchmark::State& state)
{
    null_line_install();
    for (auto _ : state)
        remote_send(PLAIN_LINE);
    report_caller_bytes(state, PLAIN_LINE.size());
    null_line_remove();
}
BENCHMARK(BM_RemoteSendPlainLine);

// The Linux driver on a line that takes bytes as fast as they come: every
// byte has its carrier test and goes into the driver's transmit buffer, and
// the line takes each full buffer in one write; a byte costs a small part
// of one system call (BM_WriteEachByteToPty).
void run_on_linux_driver(benchmark::State& state, const std::string& device, void (*send)())
{
    null_line_install();
    serial_install_driver(nullptr);
    setenv("KESTREL_COM2", device.c_str(), 1);
    door_init();
    for (auto _ : state)
        send();
    serial_close();
    unsetenv("KESTREL_COM2");
    null_line_remove();
}

void send_colour_coded_line()
{
    door_print(COLOUR_CODED_LINE);
}

void send_plain_line()
{
    remote_send(PLAIN_LINE);
}

void BM_DoorPrintColourCodedLineLinuxDriverDevNull(benchmark::State& state)
{
    run_on_linux_driver(state, "/dev/null", send_colour_coded_line);
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * COLOUR_CODED_LINE.size()));
}
BENCHMARK(BM_DoorPrintColourCodedLineLinuxDriverDevNull);

void BM_RemoteSendPlainLineLinuxDriverPty(benchmark::State& state)
{
    DrainedPty caller;
    run_on_linux_driver(state, caller.name(), send_plain_line);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PLAIN_LINE.size()));
}
BENCHMARK(BM_RemoteSendPlainLineLinuxDriverPty);

// The same bytes written one at a time and nothing else: the floor under
// the one above.
void BM_WriteEachByteToPty(benchmark::State& state)
{
    DrainedPty caller;
    const int fd = open(caller.name().c_str(), O_WRONLY | O_NOCTTY);
    for (auto _ : state) {
        for (char byte : PLAIN_LINE)
            benchmark::DoNotOptimize(write(fd, &byte, 1));
    }
    close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PLAIN_LINE.size()));
}
BENCHMARK(BM_WriteEachByteToPty);

} // namespace
