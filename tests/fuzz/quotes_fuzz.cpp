// quotes.txt: the pick of one line and its place on the 80-column row. The
// first eight bytes are the random draw, the rest the file.
#include "fuzz/fuzz_support.h"
#include "kestrel/platform/files.h"
#include "kestrel/platform/internal/file_handles.h"
#include "kestrel/platform/internal/random.h"
#include "kestrel/statsdoor/quotes.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace kestrel;

namespace {

double next_draw = 0.0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    fuzz_one_input([&] {
        next_draw = input.ConsumeProbability<double>() * 0.999999;
        random_install([] { return next_draw; });
        files_provide_memory(QUOTES_FILE_NAME, input.ConsumeRemainingBytesAsString());
        const std::string quote = pick_quote();
        fuzz_require(files_open_count() == 0, "quotes.txt is closed after the pick");
        fuzz_require(quote_line(quote).size() <= 81, "the quote row holds at most 81 characters");
    });
    return 0;
}
