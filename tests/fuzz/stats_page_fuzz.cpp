// The whole statistics page on outside files at once: CHAIN.TXT's items, the
// networks and the quote drawn on both screens for a caller with ANSI, to
// the key prompt and the end, or into a failure for the report.
#include "fuzz/fuzz_support.h"
#include "kestrel/doormdm/chain_txt.h"
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/memory_files.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/statsdoor/networks.h"
#include "kestrel/statsdoor/quotes.h"
#include "kestrel/statsdoor/stats_screen.h"
#include "support/door_modes.h"
#include "support/fakes.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace kestrel;

namespace {

constexpr std::size_t DATA_DIRECTORY_ITEM = 18;

// NETWORKS.DAT is looked for where item 18 of CHAIN.TXT says.
std::string networks_name()
{
    try {
        return read_chain_items()[DATA_DIRECTORY_ITEM - 1] + NETWORKS_FILE_NAME;
    } catch (const RuntimeError&) {
        return NETWORKS_FILE_NAME;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string chain = input.ConsumeRandomLengthString();
    const std::string quotes = input.ConsumeRandomLengthString();
    const std::string networks = input.ConsumeRemainingBytesAsString();
    fuzz_one_input([&] {
        files_provide_memory(CHAIN_TXT_NAME, chain);
        files_provide_memory(QUOTES_FILE_NAME, quotes);
        files_provide_memory(networks_name(), networks);
        door.ansi_enabled = FLAG_ON;
        door.direct_local_output = FLAG_ON;
        door.status_line_on = FLAG_ON;
        screen_set_window(1, 24);
        open_scripted_line();
        fake_keyboard().push_back("x");
        std::string error_stage;
        show_statistics_screen(ChainTxtOrigin::this_call, error_stage);
    });
    return 0;
}
