#include "kestrel/veldcom/output.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/cons_device.h"
#include "kestrel/platform/screen.h"
#include "kestrel/veldcom/ansi.h"
#include "kestrel/veldcom/port.h"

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

namespace {

// One output method: how a plain segment reaches the local side and how a
// colour value is applied.
struct LocalMethod {
    void (*show_local)(std::string_view segment);
    void (*apply_colour)(int value);
};

void write_at_cursor(std::string_view segment)
{
    screen_write(segment);
}

void show_segment(const LocalMethod& method, std::string_view segment)
{
    method.show_local(segment);
    if (!door.local_mode)
        remote_send(segment);
}

// Local side first, then the caller, segment by segment, so both sides
// change colour at the same points of the text.
void print_with_method(const LocalMethod& method, std::string_view text)
{
    if (!carrier_check(door.trap_events))
        return;
    std::string_view rest = text;
    for (auto code = rest.find(COLOUR_CODE); code != std::string_view::npos;
         code = rest.find(COLOUR_CODE)) {
        show_segment(method, rest.substr(0, code));
        if (code + 1 == rest.size())
            return; // a lone 0x03 at the end changes nothing
        method.apply_colour(colour_code_value(static_cast<unsigned char>(rest[code + 1])));
        rest.remove_prefix(code + 2);
    }
    show_segment(method, rest);
}

constexpr LocalMethod DIRECT_METHOD = {write_at_cursor, apply_colour_direct};
constexpr LocalMethod CONSOLE_METHOD = {local_echo, apply_colour_console};

} // namespace

void door_print(std::string_view text)
{
    if (door.direct_local_output)
        print_direct(text);
    else
        print_console(text);
}

void print_direct(std::string_view text)
{
    print_with_method(DIRECT_METHOD, text);
}

void print_console(std::string_view text)
{
    print_with_method(CONSOLE_METHOD, text);
}

void apply_colour_direct(int value)
{
    if (door.ansi_enabled)
        apply_colour_pair_direct(colour_pair_for(value));
}

void apply_colour_pair_direct(ColourPair pair)
{
    if (!door.local_mode)
        remote_send(ansi_colour_sequence(pair.foreground, pair.background));
    screen_set_colour(pair.foreground, pair.background);
}

void apply_colour_console(int value)
{
    if (!door.ansi_enabled)
        return;
    const ColourPair pair = colour_pair_for(value);
    // The sequence holds no colour code, so this applies nothing further.
    print_console(ansi_colour_sequence(pair.foreground, pair.background));
}

void door_newline()
{
    if (!door.direct_local_output) {
        print_console("\r");
        print_console("\n");
        return;
    }
    screen_newline();
    if (!door.local_mode) {
        remote_send("\r");
        remote_send("\n");
    }
}

void door_newlines(std::int16_t count)
{
    const int times = count > 1 ? count : 1;
    for (int done = 0; done < times; ++done)
        door_newline();
}

void door_beep()
{
    // In local mode no port is open and the serial layer drops the byte.
    remote_send("\x07");
}

void remote_send(std::string_view text)
{
    // One driver write per byte, each with its own carrier test: nothing is
    // buffered here.
    for (char byte : text) {
        std::string ch(1, byte);
        remote_send_char(ch);
    }
}

void local_echo(std::string_view text)
{
    // The console device is opened and closed around every write; here that
    // is one call of the device.
    cons_write(text);
}

} // namespace kestrel
