#include "kestrel/platform/internal/sysop_notice.h"

#include "kestrel/platform/internal/console.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/screen.h"

#include <cstdio>

namespace kestrel {

namespace {

constexpr char DELETE = '\x7f';
// Control bytes shown as ^ and a letter move the letter by this.
constexpr char CARET_OFFSET = 0x40;

constexpr const char* SPACING = " \r\n";

} // namespace

std::string visible_control_bytes(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && c != DELETE) {
            shown.push_back(c);
            continue;
        }
        shown.push_back('^');
        shown.push_back(c == DELETE ? '?' : static_cast<char>(c + CARET_OFFSET));
    }
    return shown;
}

void sysop_notice_write(std::string_view text)
{
    screen_write(text);
    if (console_is_open() || process_stderr_is_line())
        return;
    // The blanks that keep the message apart from the title in the log
    // are no part of the line.
    const std::size_t first = text.find_first_not_of(SPACING);
    if (first == std::string_view::npos)
        return;
    const std::string_view line = text.substr(first, text.find_last_not_of(SPACING) + 1 - first);
    std::fprintf(stderr, "%s: %s\n", process_program_name().c_str(),
                 visible_control_bytes(line).c_str());
}

} // namespace kestrel
