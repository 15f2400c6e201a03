// DOOR32.SYS as the start-up reads it into the door context and the line.
#include "fuzz/fuzz_support.h"
#include "kestrel/doormdm/door32_sys.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/memory_files.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_one_input([&] {
        files_provide_memory(DOOR32_SYS_NAME, fuzz_bytes(data, size));
        read_door32_sys();
    });
    return 0;
}
