/*
 * Recognises a cursor report as its bytes arrive. cursor_report_step keeps nothing itself: it
 * judges the next byte against what the caller holds, so the caller must append each accepted byte
 * before asking again. cursor_report_of does no checking and needs a report that step called
 * complete.
 */
#include "kestrel/serial/internal/cursor_report.h"

#include <algorithm>
#include <limits>

namespace kestrel {

namespace {

constexpr char ESC = '\x1b';
// No terminal has more rows or columns than this has digits.
constexpr std::size_t LONGEST_NUMBER = 5;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::int16_t number_of(std::string_view digits)
{
    int value = 0;
    // Capping at every digit keeps the result within 16 bits: 99999 reaches 9999, then stops at
    // 32767.
    for (const char c : digits)
        value = std::min(value * 10 + (c - '0'), int{std::numeric_limits<std::int16_t>::max()});
    return static_cast<std::int16_t>(value);
}

} // namespace

ReportStep cursor_report_step(std::string_view held, char byte)
{
    if (held.empty())
        return byte == ESC ? ReportStep::goes_on : ReportStep::not_a_report;
    if (held.size() == 1)
        return byte == '[' ? ReportStep::goes_on : ReportStep::not_a_report;
    const std::string_view numbers = held.substr(2);
    const std::size_t separator = numbers.find(';');
    const std::string_view last =
        separator == std::string_view::npos ? numbers : numbers.substr(separator + 1);
    if (is_digit(byte))
        return last.size() < LONGEST_NUMBER ? ReportStep::goes_on : ReportStep::not_a_report;
    // A separator or final R needs at least one digit before it.
    if (last.empty())
        return ReportStep::not_a_report;
    if (byte == ';' && separator == std::string_view::npos)
        return ReportStep::goes_on;
    if (byte == 'R' && separator != std::string_view::npos)
        return ReportStep::complete;
    return ReportStep::not_a_report;
}

CursorReport cursor_report_of(std::string_view report)
{
    // Drops ESC [ in front and R behind: of the 8 bytes of ESC[24;80R, the 5 of 24;80 remain.
    const std::string_view numbers = report.substr(2, report.size() - 3);
    const std::size_t separator = numbers.find(';');
    return {number_of(numbers.substr(0, separator)), number_of(numbers.substr(separator + 1))};
}

} // namespace kestrel
