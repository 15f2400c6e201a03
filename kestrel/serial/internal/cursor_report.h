// A terminal's answer to a cursor position request: the request ESC [ 6 n
// is answered ESC [ row ; column R. Pure: bytes in, a position out.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrel {

constexpr std::string_view CURSOR_POSITION_REQUEST = "\x1b[6n";

struct CursorReport {
    std::int16_t row = 0;
    std::int16_t column = 0;
    bool operator==(const CursorReport&) const = default;
};

// What held (the start of an answer, possibly empty) and byte after it are:
// still the start of one, a whole one, or no answer at all.
enum class ReportStep { not_a_report, goes_on, complete };
ReportStep cursor_report_step(std::string_view held, char byte);

// The position a whole answer gives (a row or column past 32,767 as
// 32,767).
CursorReport cursor_report_of(std::string_view report);

} // namespace kestrel
