/*
 * Stands in for the clock, keyboard and serial drivers with functions that work on three objects
 * private to this file. Tests reach the same objects through fake_clock, fake_keyboard and
 * scripted_line, to script what happens and read what was recorded. Each install function puts its
 * object back to its defaults, so a test scripts after installing.
 */
#include "support/fakes.h"

#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/keyboard.h"
#include "kestrel/serial/internal/serial.h"

#include <csignal>

namespace kestrel {

namespace {

FakeClock fake_clock_state;
std::deque<std::string> keys;
ScriptedLine line;

const ClockDriver fake_clock_driver = {
    [] { return fake_clock_state.time_of_day; },
    [] { return fake_clock_state.monotonic; },
    [] { return fake_clock_state.date; },
    [] { return fake_clock_state.time; },
    [](int max_ms) {
        ++fake_clock_state.idle_calls;
        fake_clock_state.last_idle_ms = max_ms;
        // An idle of 250 ms moves both clocks by 0.25 s; zero or a negative limit moves neither.
        if (max_ms > 0)
            fake_clock_advance(max_ms / 1000.0);
    },
};

const KeyboardDriver fake_keyboard_driver = {
    [] {
        if (keys.empty())
            return std::string();
        std::string key = keys.front();
        keys.pop_front();
        return key;
    },
    [] { return -1; },
};

// Lost bytes are not added to sent, so once this is true it stays true while the script is
// unchanged. The first test keeps -1 from matching every length.
bool hung_up_unseen()
{
    return line.hang_up_unseen_after >= 0 &&
           static_cast<long>(line.sent.size()) >= line.hang_up_unseen_after;
}

const SerialDriver scripted_driver = {
    [](std::int16_t port, std::int16_t& irq, std::int16_t data_bits, std::int16_t parity,
       std::int32_t baud, std::int16_t flow, std::int16_t use_fossil) {
        line.opened = true;
        line.port = port;
        line.irq = irq;
        line.data_bits = data_bits;
        line.parity = parity;
        line.baud = baud;
        line.flow = flow;
        line.use_fossil = use_fossil;
    },
    [] { line.opened = false; },
    [] {
        if (line.sent_at_first_read < 0)
            line.sent_at_first_read = static_cast<long>(line.sent.size());
        // The hang-up shows only here: the carrier falls and no input is reported, even if some is
        // queued.
        if (hung_up_unseen()) {
            line.carrier = false;
            return static_cast<std::int16_t>(0);
        }
        return static_cast<std::int16_t>(line.incoming.empty() ? 0 : -1);
    },
    [] {
        // A byte must be waiting, as front on an empty deque is undefined. The queue holds
        // unsigned values, so 200 arrives as 200 and not as a negative number.
        std::int16_t byte = line.incoming.front();
        line.incoming.pop_front();
        return byte;
    },
    [](std::int16_t byte) {
        ++line.write_calls;
        // This comes before the carrier test below, so with carrier_watch at 1 the same write
        // already fails.
        if (line.drop_carrier_at_write == static_cast<long>(line.sent.size()))
            line.carrier = false;
        // A count of 3 fails three writes and then lets them through; -1 is not counted down, so
        // it lasts. A failed byte is not recorded.
        if (line.failing_writes != 0) {
            if (line.failing_writes > 0)
                --line.failing_writes;
            return static_cast<std::int16_t>(0);
        }
        if (!line.carrier && line.carrier_watch == 1)
            return static_cast<std::int16_t>(0);
        if (line.hang_ups > 0 && !line.modem_lines)
            return static_cast<std::int16_t>(1); // into a line that is gone
        // raise returns after a handler has run, so the handler sees sent without this byte.
        if (line.hangup_signal_at_write == static_cast<long>(line.sent.size()))
            raise(SIGHUP);
        if (hung_up_unseen())
            return static_cast<std::int16_t>(1);
        line.sent.push_back(static_cast<char>(byte));
        // With 5, the fifth byte is still recorded and reported as written, and the carrier is
        // gone afterwards.
        if (line.drop_carrier_after >= 0 &&
            static_cast<long>(line.sent.size()) >= line.drop_carrier_after)
            line.carrier = false;
        return static_cast<std::int16_t>(1);
    },
    [](std::int16_t mode) { line.carrier_watch = mode; },
    [] {
        ++line.carrier_tests;
        return static_cast<std::int16_t>(line.carrier ? 0 : -1);
    },
    [](std::int16_t on) { line.dtr = on; },
    [] { return line.modem_status; },
    [] {
        ++line.hang_ups;
        // With modem lines the hang-up is only counted, and the carrier stays until the script
        // drops it.
        if (!line.modem_lines)
            line.carrier = false;
    },
};

} // namespace

FakeClock& fake_clock()
{
    return fake_clock_state;
}

void fake_clock_install()
{
    fake_clock_state = FakeClock{};
    clock_install(&fake_clock_driver);
    clock_mark_start();
}

void fake_clock_advance(double seconds)
{
    // Only the numbers move; the date and time strings stay until the test sets them.
    fake_clock_state.time_of_day += seconds;
    fake_clock_state.monotonic += seconds;
}

std::deque<std::string>& fake_keyboard()
{
    return keys;
}

void fake_keyboard_install()
{
    keys.clear();
    keyboard_install(&fake_keyboard_driver);
}

ScriptedLine& scripted_line()
{
    return line;
}

void scripted_line_install()
{
    line = ScriptedLine{};
    serial_install_driver(&scripted_driver);
}

} // namespace kestrel
