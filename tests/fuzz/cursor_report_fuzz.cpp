// The caller's bytes while the door waits for its terminal's cursor
// position reports, in pieces with or without 50 ms between them: every key
// is one byte or NUL and a scan code; no report is taken that was not sent,
// nor more than were asked for; nothing is held for ever.
#include "fuzz/fuzz_support.h"
#include "kestrel/serial/internal/serial_keys.h"
#include "support/door_modes.h"
#include "support/fakes.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

using namespace kestrel;

namespace {

constexpr double PAUSE = 0.1;
constexpr int MOST_OWED = 3;
constexpr std::size_t LONGEST_PIECE = 16;

void read_keys()
{
    for (std::string key = serial_read_key(); !key.empty(); key = serial_read_key())
        fuzz_require(key.size() == 1 || (key.size() == 2 && key[0] == '\0'),
                     "a key is one byte or NUL and a scan code");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_one_input([&] {
        FuzzedDataProvider input(data, size);
        open_scripted_line();
        const int owed = input.ConsumeIntegralInRange(0, MOST_OWED);
        for (int asked = 0; asked < owed; ++asked)
            serial_expect_cursor_report();
        std::string sent;
        while (input.remaining_bytes() > 0) {
            const bool pause = input.ConsumeBool();
            const std::string piece = input.ConsumeRandomLengthString(LONGEST_PIECE);
            sent += piece;
            for (const unsigned char byte : piece)
                scripted_line().incoming.push_back(byte);
            read_keys();
            if (pause)
                fake_clock_advance(PAUSE);
        }
        fake_clock_advance(PAUSE);
        read_keys();
        fake_clock_advance(PAUSE);
        read_keys();
        int taken = 0;
        while (serial_take_cursor_report())
            ++taken;
        fuzz_require(taken == 0 || sent.find('R') != std::string::npos, "a report taken was sent");
        fuzz_require(taken <= owed, "no more reports are taken than were asked for");
        fuzz_require(serial_keys_state().report_held.empty(), "nothing is held for ever");
    });
    return 0;
}
