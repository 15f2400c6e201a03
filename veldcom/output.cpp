#include "kestrel/veldcom/output.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/cons_device.h"
#include "kestrel/platform/screen.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/colour_codes.h"

namespace kestrel {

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
