// Text with colour codes through door_print and the rainbow printer, to a
// scripted caller's line. Both local output methods must send the caller the
// same bytes (the rainbow's console method takes a 0x03 in the text as a
// colour code, by design, so only text without one is compared there); local
// mode sends none.
#include "fuzz/fuzz_support.h"
#include "kestrel/doormdm/door_context.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/output.h"
#include "kestrel/veldcom/text_services.h"
#include "support/door_modes.h"
#include "support/door_test.h"
#include "support/fakes.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace kestrel;

namespace {

struct Call {
    bool ansi;
    bool local;
    std::int16_t rainbow_foreground;
    std::int16_t rainbow_background;
    std::string text;
};

struct Sent {
    std::string printed;
    std::string rainbow;
};

Sent caller_bytes(const Call& call, LocalOutput method)
{
    reset_door_state();
    door.ansi_enabled = call.ansi ? FLAG_ON : FLAG_OFF;
    use_local_output(method);
    if (call.local)
        run_locally();
    else
        open_scripted_line();
    door_print(call.text);
    Sent sent{scripted_line().sent, {}};
    scripted_line().sent.clear();
    std::int16_t foreground = call.rainbow_foreground;
    door_print_rainbow(call.text, foreground, call.rainbow_background);
    sent.rainbow = scripted_line().sent;
    return sent;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Call call;
    call.ansi = input.ConsumeBool();
    call.local = input.ConsumeBool();
    call.rainbow_foreground = input.ConsumeIntegralInRange<std::int16_t>(0, 31);
    call.rainbow_background = input.ConsumeIntegralInRange<std::int16_t>(0, 7);
    call.text = input.ConsumeRemainingBytesAsString();
    fuzz_one_input([&] {
        const Sent direct = caller_bytes(call, LocalOutput::direct);
        const Sent console = caller_bytes(call, LocalOutput::console);
        fuzz_require(direct.printed == console.printed,
                     "door_print sends the same bytes by either local output method");
        fuzz_require(direct.rainbow == console.rainbow ||
                         call.text.find(COLOUR_CODE) != std::string::npos,
                     "the rainbow sends the same bytes by either local output method");
        fuzz_require(!call.local || (direct.printed.empty() && direct.rainbow.empty()),
                     "local mode sends the caller nothing");
    });
    return 0;
}
