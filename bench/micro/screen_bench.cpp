// The local screen model: writing text at the cursor and scrolling the print
// window, and the sysop console's repaint of it.
#include "bench/micro/drained_pty.h"
#include "bench/micro/sample_texts.h"

#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/screen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace kestrel;

namespace {

// A line and its line end at the foot of the window: a write and a scroll.
void BM_ScreenWriteLine(benchmark::State& state)
{
    screen_reset();
    const std::string line = PLAIN_LINE + "\r\n";
    for (auto _ : state)
        screen_write(line);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ScreenWriteLine);

void BM_ScreenScrollWindow(benchmark::State& state)
{
    screen_reset();
    screen_move_cursor(SCREEN_ROWS, 1);
    for (auto _ : state)
        screen_write("\n");
}
BENCHMARK(BM_ScreenScrollWindow);

// The sysop console on a terminal that keeps up.
class DrainedConsole {
public:
    DrainedConsole()
    {
        setenv("KESTREL_CONSOLE", terminal_.name().c_str(), 1);
        console_open(ConsoleChoice::from_environment);
    }
    ~DrainedConsole()
    {
        console_close();
        unsetenv("KESTREL_CONSOLE");
    }
    DrainedConsole(const DrainedConsole&) = delete;
    DrainedConsole& operator=(const DrainedConsole&) = delete;

private:
    DrainedPty terminal_;
};

// What every pass of a wait costs the console when nothing changed.
void BM_ConsoleFlushUnchanged(benchmark::State& state)
{
    screen_reset();
    DrainedConsole console;
    for (auto _ : state)
        console_flush();
}
BENCHMARK(BM_ConsoleFlushUnchanged);

// A whole screen of new cells, each in a colour of its own.
void BM_ConsoleFlushWholeScreen(benchmark::State& state)
{
    screen_reset();
    DrainedConsole console;
    int colour = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            screen_set_colour(colour % 16, (colour / 16) % 8);
            ++colour;
            screen_put_cells(row, 1, std::string(SCREEN_COLUMNS, static_cast<char>('A' + row)));
        }
        state.ResumeTiming();
        console_flush();
    }
}
BENCHMARK(BM_ConsoleFlushWholeScreen);

} // namespace
