// DORINFO1.DEF as the start-up reads it into the door context.
#include "fuzz/fuzz_support.h"
#include "kestrel/doormdm/dorinfo.h"
#include "kestrel/doormdm/internal/dorinfo.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/memory_files.h"

using namespace kestrel;

// Serves the input from memory as the drop file and parses it; with no rule checked here, only a
// crash, sanitizer report or unexpected exception is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_one_input([&] {
        const std::int16_t number = 1;
        // The name and the read must share one number, or the input is never parsed.
        files_provide_memory(dorinfo_name(number), fuzz_bytes(data, size));
        read_dorinfo(number);
    });
    return 0;
}
