#include "kestrel/serial/internal/serial_keys.h"

#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/key_sequences.h"
#include "kestrel/serial/internal/serial.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kestrel {

namespace {

SerialKeysState caller_keys;

std::string as_it_came(char byte)
{
    return std::string(1, byte);
}

void queue_keys(std::vector<std::string>& keys)
{
    for (std::string& key : keys)
        caller_keys.keys.push_back(std::move(key));
}

void decode(std::string_view bytes, double arrival, std::vector<std::string>& keys)
{
    key_decoder_receive(caller_keys.decoder, CALLER_KEYS, bytes, arrival, keys);
}

// A byte from the caller: while a cursor position report is owed or one is
// coming, its bytes are kept apart; any other byte goes to the decoder, as
// do the bytes held when they turn out to be no report.
void take_byte(char byte, double arrival, std::vector<std::string>& keys)
{
    std::string& held = caller_keys.report_held;
    if (caller_keys.reports_owed == 0 && held.empty()) {
        decode(std::string_view(&byte, 1), arrival, keys);
        return;
    }
    switch (cursor_report_step(held, byte)) {
    case ReportStep::complete:
        caller_keys.reports.push_back(cursor_report_of(held + byte));
        caller_keys.reports_owed = std::max(caller_keys.reports_owed - 1, 0);
        held.clear();
        return;
    case ReportStep::goes_on:
        held += byte;
        caller_keys.report_arrival = arrival;
        return;
    case ReportStep::not_a_report:
        if (held.empty()) {
            decode(std::string_view(&byte, 1), arrival, keys);
            return;
        }
        decode(held, caller_keys.report_arrival, keys);
        held.clear();
        take_byte(byte, arrival, keys);
        return;
    }
}

double report_deadline()
{
    return caller_keys.report_held.empty() ? std::numeric_limits<double>::infinity()
                                           : caller_keys.report_arrival + ESCAPE_TIMEOUT_SECONDS;
}

// A report's start that stopped short: a lone ESC is the caller's ESC key,
// anything longer the cut answer, dropped.
void expire_report(double now, std::vector<std::string>& keys)
{
    if (now < report_deadline())
        return;
    if (caller_keys.report_held.size() == 1)
        decode(caller_keys.report_held, caller_keys.report_arrival, keys);
    caller_keys.report_held.clear();
}

// Reads the caller's waiting bytes until one completes a key. A sequence
// begun is held for its 50 ms; only a look that finds nothing more waiting
// lets it out, so bytes that came while the door was busy still join it.
void read_caller_bytes()
{
    std::vector<std::string> keys;
    while (keys.empty()) {
        if (serial_data_waiting() == 0) {
            const double now = clock_monotonic();
            expire_report(now, keys);
            key_decoder_expire(caller_keys.decoder, CALLER_KEYS, now, keys);
            break;
        }
        take_byte(static_cast<char>(serial_read_byte()), clock_monotonic(), keys);
    }
    queue_keys(keys);
}

} // namespace

// A caller's ESC and letter are the caller's two keys: no Alt key, so the
// caller can never give a sysop key.
const KeyPolicy CALLER_KEYS = {as_it_came, true, false};

std::string serial_read_key()
{
    if (caller_keys.keys.empty())
        read_caller_bytes();
    if (caller_keys.keys.empty())
        return "";
    std::string key = std::move(caller_keys.keys.front());
    caller_keys.keys.pop_front();
    return key;
}

bool serial_key_waiting()
{
    return !caller_keys.keys.empty();
}

double serial_key_deadline()
{
    return std::min(key_decoder_deadline(caller_keys.decoder), report_deadline());
}

std::string serial_take_unread()
{
    std::string unread;
    for (const std::string& key : caller_keys.keys)
        unread += key;
    caller_keys.keys.clear();
    unread += key_decoder_take_held(caller_keys.decoder);
    unread += caller_keys.report_held;
    caller_keys.report_held.clear();
    return unread;
}

void serial_give_back_keys(const std::vector<std::string>& keys)
{
    caller_keys.keys.insert(caller_keys.keys.begin(), keys.begin(), keys.end());
}

void serial_expect_cursor_report()
{
    ++caller_keys.reports_owed;
}

std::optional<CursorReport> serial_take_cursor_report()
{
    if (caller_keys.reports.empty())
        return std::nullopt;
    const CursorReport report = caller_keys.reports.front();
    caller_keys.reports.pop_front();
    return report;
}

void serial_keys_reset()
{
    caller_keys = SerialKeysState{};
}

const SerialKeysState& serial_keys_state()
{
    return caller_keys;
}

} // namespace kestrel
