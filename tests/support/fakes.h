// Replacements for the platform under the door: a clock the test sets, a
// keyboard the test types on, and a serial line the test scripts.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace kestrel {

struct FakeClock {
    double time_of_day = 36000.0; // 10:00:00
    double monotonic = 1000.0;
    std::string date = "12-24-2026";
    std::string time = "10:00:00";
    // Each idle call lets the time it was given pass (as a wait pass would;
    // none for IDLE_UNTIL_WOKEN) and is noted.
    int idle_calls = 0;
    int last_idle_ms = 0;
};
FakeClock& fake_clock();
void fake_clock_install();
void fake_clock_advance(double seconds);

// Keys come out one per read, in order; a key may be two characters.
std::deque<std::string>& fake_keyboard();
void fake_keyboard_install();

struct ScriptedLine {
    bool opened = false;
    std::int16_t port = 0;
    std::int16_t irq = 0;
    std::int16_t data_bits = 0;
    std::int16_t parity = 0;
    std::int32_t baud = 0;
    std::int16_t flow = 0;
    std::int16_t use_fossil = 0;
    std::int16_t carrier_watch = 0;
    std::int16_t dtr = -1;
    // A line without modem lines (a socket, stdio) ends the call itself
    // when hung up: the carrier goes and nothing more is sent.
    bool modem_lines = true;
    int hang_ups = 0;
    std::string sent;                   // every byte the caller received
    std::deque<unsigned char> incoming; // bytes the caller will type
    bool carrier = true;
    // The carrier drops once this many bytes were sent (-1: never).
    long drop_carrier_after = -1;
    // The carrier drops while byte k (from 0) is written, after the door's
    // carrier test passed, so that write gives up (-1: never).
    long drop_carrier_at_write = -1;
    // SIGHUP comes while byte k (from 0) is written; the byte still goes
    // (-1: never).
    long hangup_signal_at_write = -1;
    // The line hangs up once this many bytes were sent, and only a read
    // tells (-1: never): later bytes are lost, the carrier reads present
    // until a read finds the line gone.
    long hang_up_unseen_after = -1;
    // Writes that fail before writes succeed again (-1: every write fails).
    long failing_writes = 0;
    long write_calls = 0;
    // How many bytes were sent when the door first looked for input.
    long sent_at_first_read = -1;
    long carrier_tests = 0;
    std::int16_t modem_status = 0;
};
ScriptedLine& scripted_line();
void scripted_line_install();

} // namespace kestrel
