#include "fuzz/fuzz_support.h"

#include "platform/failures.h"
#include "support/door_test.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Made at the first input and removed when the process exits.
void enter_scratch_directory()
{
    static const ScratchDir scratch;
}

}  // namespace

std::string fuzz_bytes(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

void fuzz_one_input(const std::function<void()>& body)
{
    enter_scratch_directory();
    reset_door_state();
    try {
        body();
    } catch (const DoorEnd&) {
    } catch (const RuntimeError&) {
    }
}

void fuzz_require(bool kept, const char* rule)
{
    if (kept)
        return;
    std::fprintf(stderr, "fuzz finding: %s\n", rule);
    std::abort();
}
