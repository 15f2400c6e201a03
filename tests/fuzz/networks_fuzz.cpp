// NETWORKS.DAT: 100-byte records turned into the page's network lines.
#include "fuzz/fuzz_support.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/statsdoor/networks.h"

using namespace kestrel;

// Feeds the input to the list reader as a file in memory, then checks that no file stays open and
// which lines are filled.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_one_input([&] {
        files_provide_memory(NETWORKS_FILE_NAME, fuzz_bytes(data, size));
        NetworkLines lines;
        read_network_list("", lines);
        fuzz_require(files_open_count() == 0, "NETWORKS.DAT and STATDAT.NET are closed");
        for (std::size_t shown = 0; shown < MAX_SHOWN_NETWORKS; ++shown)
            fuzz_require(lines[shown].empty() == (shown >= size / RECORD_SIZE),
                         "one line for each whole record, seven at most");
    });
    return 0;
}
