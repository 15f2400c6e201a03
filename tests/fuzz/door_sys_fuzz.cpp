// DOOR.SYS as the start-up reads it into the door context.
#include "fuzz/fuzz_support.h"
#include "kestrel/doormdm/door_sys.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/memory_files.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_one_input([&] {
        files_provide_memory(DOOR_SYS_NAME, fuzz_bytes(data, size));
        read_door_sys();
    });
    return 0;
}
