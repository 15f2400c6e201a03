#include "kestrel/platform/internal/key_sequences.h"

#include "kestrel/platform/internal/control_sequence.h"

#include <algorithm>
#include <optional>

namespace kestrel {

namespace {

constexpr char CONTROL_SEQUENCE = '['; // ESC [ parameters final
constexpr char SINGLE_SHIFT = 'O';     // ESC O letter
constexpr char CURSOR_REPORT = 'R';

unsigned char function_key(int number)
{
    return static_cast<unsigned char>(SCAN_F1 + number - 1);
}

// The letter that ends ESC [ or ESC O: VT100 and xterm cursor keys and F1-F4,
// SyncTERM's End, PgUp, PgDn and Ins.
std::optional<unsigned char> scan_code_of_letter(char letter)
{
    switch (letter) {
    case 'A':
        return SCAN_UP;
    case 'B':
        return SCAN_DOWN;
    case 'C':
        return SCAN_RIGHT;
    case 'D':
        return SCAN_LEFT;
    case 'H':
        return SCAN_HOME;
    case 'F':
    case 'K':
        return SCAN_END;
    case 'V':
        return SCAN_PAGE_UP;
    case 'U':
        return SCAN_PAGE_DOWN;
    case '@':
        return SCAN_INSERT;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return function_key(1 + (letter - 'P'));
    default:
        return std::nullopt;
    }
}

// ESC O and a small letter: SyncTERM's F5-F10.
std::optional<unsigned char> scan_code_of_small_letter(char letter)
{
    switch (letter) {
    case 't':
        return function_key(5);
    case 'u':
        return function_key(6);
    case 'v':
        return function_key(7);
    case 'l':
        return function_key(8);
    case 'w':
        return function_key(9);
    case 'x':
        return function_key(10);
    default:
        return std::nullopt;
    }
}

// ESC [ n ~ as VT220 and xterm number their editing and function keys.
std::optional<unsigned char> scan_code_of_number(int number)
{
    switch (number) {
    case 1:
    case 7:
        return SCAN_HOME;
    case 2:
        return SCAN_INSERT;
    case 3:
        return SCAN_DELETE;
    case 4:
    case 8:
        return SCAN_END;
    case 5:
        return SCAN_PAGE_UP;
    case 6:
        return SCAN_PAGE_DOWN;
    case 23:
        return SCAN_F11;
    case 24:
        return SCAN_F12;
    default:
        break;
    }
    if (number >= 11 && number <= 15)
        return function_key(1 + (number - 11));
    if (number >= 17 && number <= 21)
        return function_key(6 + (number - 17));
    return std::nullopt;
}

std::string key_of(std::optional<unsigned char> scan_code)
{
    return scan_code ? key_sequence_extended_key(*scan_code) : std::string();
}

// The key of a finished "ESC [ digits final"; modifiers after ";" (as in
// ESC [1;5A for Ctrl-Up) do not change the key. With parameters, R is the
// terminal's answer to where its cursor stands, never F3.
std::string control_sequence_key(std::string_view parameters, char final_byte)
{
    if (final_byte == CURSOR_REPORT && !parameters.empty())
        return {};
    if (final_byte != '~')
        return key_of(scan_code_of_letter(final_byte));
    int number = 0;
    for (char digit : parameters.substr(0, parameters.find(';')))
        number = std::min(999, number * 10 + (digit - '0'));
    return key_of(scan_code_of_number(number));
}

std::string single_shift_key(char letter)
{
    const std::optional<unsigned char> small = scan_code_of_small_letter(letter);
    return key_of(small ? small : scan_code_of_letter(letter));
}

// After "ESC [" or "ESC O": parameters, then a final byte.
KeySequenceParse parse_sequence_body(std::string_view sequence)
{
    for (std::size_t index = 2; index < sequence.size(); ++index) {
        const auto byte = static_cast<unsigned char>(sequence[index]);
        if (is_parameter_or_intermediate(byte))
            continue;
        if (!is_final_byte(byte))
            return {KeySequence::broken, {}};
        std::string_view parameters = sequence.substr(2, index - 2);
        if (!has_plain_parameters(parameters))
            return {KeySequence::complete, {}}; // private forms (mouse reports and the like)
        if (sequence[1] == CONTROL_SEQUENCE)
            return {KeySequence::complete, control_sequence_key(parameters, sequence[index])};
        return {KeySequence::complete, single_shift_key(sequence[index])};
    }
    if (sequence.size() > MAX_KEY_SEQUENCE_BYTES)
        return {KeySequence::overlong, {}};
    return {KeySequence::incomplete, {}};
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
KeySequenceParse parse_linux_console_key(std::string_view sequence)
{
    if (sequence.size() < 4)
        return {KeySequence::incomplete, {}};
    const char letter = sequence[3];
    if (letter >= 'A' && letter <= 'E')
        return {KeySequence::complete, key_sequence_extended_key(function_key(1 + (letter - 'A')))};
    return {KeySequence::complete, {}};
}

} // namespace

std::string key_sequence_extended_key(unsigned char scan_code)
{
    return std::string{'\0', static_cast<char>(scan_code)};
}

KeySequenceParse key_sequence_parse(std::string_view sequence)
{
    if (sequence.size() < 2)
        return {KeySequence::incomplete, {}};
    if (sequence[1] != CONTROL_SEQUENCE && sequence[1] != SINGLE_SHIFT)
        return {KeySequence::not_a_sequence, {}};
    if (sequence[1] == CONTROL_SEQUENCE && sequence.size() >= 3 && sequence[2] == '[')
        return parse_linux_console_key(sequence);
    return parse_sequence_body(sequence);
}

unsigned char alt_letter_scan_code(char letter)
{
    // The PC keyboard's letter keys by row: Q-P, A-L, Z-M.
    static constexpr unsigned char SCAN_OF_LETTER[26] = {
        30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
    };
    const auto byte = static_cast<unsigned char>(letter);
    if (byte >= 'a' && byte <= 'z')
        return SCAN_OF_LETTER[byte - 'a'];
    if (byte >= 'A' && byte <= 'Z')
        return SCAN_OF_LETTER[byte - 'A'];
    return 0;
}

} // namespace kestrel
