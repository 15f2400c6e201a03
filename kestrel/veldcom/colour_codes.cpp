#include "kestrel/veldcom/colour_codes.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/internal/colour_codes.h"

#include <algorithm>

namespace kestrel {

// clang-format off
const std::array<ColourPair, 37> COLOUR_CODE_TABLE = {{
    DEFAULT_COLOUR_PAIR,
    {11, 0}, {14, 0}, {5, 0}, {15, 1}, {2, 0}, {28, 0}, {1, 0}, {15, 0}, {10, 0},  // 1-9
    {14, 1}, {13, 1}, {11, 1}, {7, 1},                                              // A-D
    {14, 2}, {15, 2},                                                               // E-F
    {15, 3}, {14, 3}, {0, 3},                                                       // G-I
    {15, 4}, {14, 4}, {11, 4}, {10, 4},                                             // J-M
    {15, 5}, {14, 5}, {0, 5},                                                       // N-P
    {0, 6}, {11, 6}, {14, 6}, {15, 6},                                              // Q-T
    {0, 7}, {1, 7}, {14, 7}, {15, 7},                                               // U-X
    {23, 0}, {30, 0}, {31, 0},                                                      // Y, Z, [
}};
// clang-format on

int colour_code_value(unsigned char code)
{
    int value = code - '0';
    if (value > 9)
        value -= 7; // 'A' follows '9' after the seven bytes 0x3A-0x40
    return value;
}

ColourPair colour_pair_for(int value)
{
    if (value < 1 || value >= static_cast<int>(COLOUR_CODE_TABLE.size()))
        return DEFAULT_COLOUR_PAIR;
    return COLOUR_CODE_TABLE[static_cast<std::size_t>(value)];
}

// Indexed by PC colour; the ANSI order differs.
const std::array<const char*, 8> ANSI_FOREGROUND_PARAMS = {"30;", "34;", "32;", "36;",
                                                           "31;", "35;", "33;", "37;"};
const std::array<const char*, 8> ANSI_BACKGROUND_PARAMS = {"40", "44", "42", "46",
                                                           "41", "45", "43", "47"};

namespace {

constexpr int BLINK_OFFSET = 16;
constexpr int BRIGHT_OFFSET = 8;

bool in_pc_range(std::int16_t foreground, std::int16_t background)
{
    return foreground >= 0 && foreground <= 31 && background >= 0 && background <= 7;
}

// Pairs whose sequence is not built from the colour tables.
const char* special_params(std::int16_t foreground, std::int16_t background)
{
    if (foreground == 7 && background == 0)
        return "0";
    if (foreground == 0 && background == 0)
        return "0;8";
    if (foreground == 0 && background == 7)
        return "0;7";
    return nullptr;
}

} // namespace

std::string ansi_colour_sequence(std::int16_t foreground, std::int16_t background)
{
    if (!door.ansi_enabled || !in_pc_range(foreground, background))
        return "";
    // Built in place: the longest, ESC [0;1;5;37;40m, is short enough that
    // the text needs no memory of its own.
    std::string sequence = "\x1b[";
    if (const char* special = special_params(foreground, background)) {
        sequence += special;
    } else {
        int base = foreground;
        const bool blink = base >= BLINK_OFFSET;
        if (blink)
            base -= BLINK_OFFSET;
        const bool bright = base >= BRIGHT_OFFSET;
        if (bright)
            base -= BRIGHT_OFFSET;
        // Every sequence starts from a reset, so the caller's terminal never
        // depends on an earlier rendition.
        sequence += "0;";
        if (bright)
            sequence += "1;";
        if (blink)
            sequence += "5;";
        sequence += ANSI_FOREGROUND_PARAMS[static_cast<std::size_t>(base)];
        sequence += ANSI_BACKGROUND_PARAMS[static_cast<std::size_t>(background)];
    }
    sequence += 'm';
    return sequence;
}

std::string strip_colour_codes(std::string_view text)
{
    std::string visible;
    bool skip_next = false;
    for (char ch : text) {
        if (ch == COLOUR_CODE)
            skip_next = true; // a code right after a code still starts a new one
        else if (skip_next)
            skip_next = false;
        else
            visible.push_back(ch);
    }
    return visible;
}

std::string centre_text(std::string_view text)
{
    const auto visible = static_cast<long>(strip_colour_codes(text).size());
    // A text of a whole line or more cannot be centred: it stays unpadded.
    const long centre_column = SCREEN_COLUMNS / 2;
    const long pad = std::max(0L, centre_column - 1 - visible / 2);
    return std::string(static_cast<std::size_t>(pad), ' ') + std::string(text);
}

} // namespace kestrel
