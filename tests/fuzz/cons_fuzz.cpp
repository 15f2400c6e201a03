// The CONS: console driver: bytes in writes of any length, so sequences are
// cut between writes too.
#include "fuzz/fuzz_support.h"
#include "kestrel/platform/internal/cons_device.h"
#include "kestrel/platform/internal/screen.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    fuzz_one_input([&] {
        while (input.remaining_bytes() > 0)
            cons_write(input.ConsumeRandomLengthString());
        fuzz_require(screen_cursor_row() >= 1 && screen_cursor_row() <= SCREEN_ROWS &&
                         screen_cursor_column() >= 1 && screen_cursor_column() <= SCREEN_COLUMNS,
                     "the cursor stays on the screen");
    });
    return 0;
}
