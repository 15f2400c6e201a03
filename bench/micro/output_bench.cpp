// door_print and remote_send: the path of every byte the caller receives.
#include "micro/null_line.h"
#include "micro/sample_texts.h"

#include "doormdm/door_context.h"
#include "platform/process.h"
#include "serial/serial.h"
#include "veldcom/output.h"
#include "veldcom/port.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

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

// The same through the Linux driver to /dev/null: every byte pays for its
// carrier test and its write, as on a real line.
void BM_DoorPrintColourCodedLineLinuxDriverDevNull(benchmark::State& state)
{
    null_line_install();
    serial_install_driver(nullptr);
    setenv("KESTREL_COM2", "/dev/null", 1);
    door_init();
    std::int64_t sent = 0;
    for (auto _ : state) {
        door_print(COLOUR_CODED_LINE);
        sent += static_cast<std::int64_t>(COLOUR_CODED_LINE.size());
    }
    state.SetBytesProcessed(sent);
    serial_close();
    unsetenv("KESTREL_COM2");
    null_line_remove();
}
BENCHMARK(BM_DoorPrintColourCodedLineLinuxDriverDevNull);

} // namespace
