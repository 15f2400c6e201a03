// CHAIN.TXT as the start-up reads it into the door context.
#include "fuzz/fuzz_support.h"
#include "kestrel/doormdm/chain_txt.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/memory_files.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_one_input([&] {
        files_provide_memory(CHAIN_TXT_NAME, fuzz_bytes(data, size));
        read_chain_txt();
    });
    return 0;
}
