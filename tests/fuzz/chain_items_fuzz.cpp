// CHAIN.TXT as the statistics page reads it: 35 comma- and line-separated
// items, quoted or not.
#include "fuzz/fuzz_support.h"
#include "kestrel/doormdm/chain_txt.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/statsdoor/stats_screen.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_one_input([&] {
        files_provide_memory(CHAIN_TXT_NAME, fuzz_bytes(data, size));
        const ChainItems items = read_chain_items();
        fuzz_require(files_open_count() == 0, "the items are read and the file closed");
        screen_value(items[13]);
    });
    return 0;
}
