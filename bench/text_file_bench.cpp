// show_text_file of one file to the caller's line, in a door started as
// every door on the library starts (door_run: the node's CHAIN.TXT, the line
// from KESTREL_COM2, the sysop console from KESTREL_CONSOLE). run_bench.py
// plays the caller and times what arrives; this prints the call's own
// duration.
#include "kestrel/doormdm/door_run.h"
#include "kestrel/veldcom/text_file.h"

#include <chrono>
#include <cstdio>

using namespace kestrel;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: text_file_bench FILE\n");
        return 2;
    }
    return door_run(argc, argv, "text_file_bench", [&] {
        const auto start = std::chrono::steady_clock::now();
        show_text_file(argv[1], 0);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("show_text_file %.6f s\n", took.count());
    });
}
