// The door's own ANSI interpreter, which draws every line of an ANSI file on
// the local screen.
#include "bench/micro/sample_texts.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/internal/door_context.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/internal/local_ansi.h"
#include "kestrel/veldcom/local_ansi.h"

#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

void BM_LocalAnsiPrintAnsiLine(benchmark::State& state)
{
    door_context_reset();
    door.status_line_on = FLAG_ON;
    screen_reset();
    local_ansi_state = LocalAnsiState{};
    for (auto _ : state)
        local_ansi_print(ANSI_ART_LINE);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ANSI_ART_LINE.size()));
    door_context_reset();
}
BENCHMARK(BM_LocalAnsiPrintAnsiLine);

} // namespace
