#include "fuzz/fuzz_support.h"

#include "kestrel/platform/failures.h"
#include "support/door_test.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace kestrel;

namespace {

// The working directory of the door while it runs one input, made at the
// first input and removed when the process exits. The fuzzer's own working
// directory is put back after each input, so its relative paths hold.
class InputDirectory {
public:
    InputDirectory() : previous_(std::filesystem::current_path())
    {
        static const ScratchDir scratch; // enters the directory it makes
        std::filesystem::current_path(scratch.path());
    }
    ~InputDirectory() { std::filesystem::current_path(previous_); }
    InputDirectory(const InputDirectory&) = delete;
    InputDirectory& operator=(const InputDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

} // namespace

std::string fuzz_bytes(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

void fuzz_one_input(const std::function<void()>& body)
{
    const InputDirectory directory;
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

CutInput fuzz_cut_input(FuzzedDataProvider& input)
{
    CutInput cut;
    while (input.remaining_bytes() > 0) {
        cut.pieces.push_back(input.ConsumeRandomLengthString());
        cut.whole += cut.pieces.back();
    }
    return cut;
}
