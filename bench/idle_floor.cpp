// Blocks in poll for a pass at a time, as an idle door's wait does, and
// prints the processor time the wake-ups alone cost: the floor under the
// door's figure on this machine.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <poll.h>

namespace {

double processor_seconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + used.tv_nsec / 1e9;
}

double monotonic_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: idle_floor PASS_MS SECONDS\n");
        return 2;
    }
    const int pass_ms = std::atoi(argv[1]);
    const double seconds = std::atof(argv[2]);
    const double used_before = processor_seconds();
    const double start = monotonic_seconds();
    long passes = 0;
    while (monotonic_seconds() - start < seconds) {
        poll(nullptr, 0, pass_ms);
        ++passes;
    }
    const double elapsed = monotonic_seconds() - start;
    std::printf("idle_floor %.6f s of processor in %.6f s, %ld passes\n",
                processor_seconds() - used_before, elapsed, passes);
    return 0;
}
