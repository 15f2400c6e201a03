#include "kestrel/veldcom/internal/output.h"
#include "kestrel/veldcom/internal/colour_codes.h"
#include "kestrel/veldcom/output.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/cons_device.h"
#include "kestrel/platform/internal/failures.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/internal/caller_line.h"
#include "kestrel/veldcom/internal/output_route.h"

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
    send_to_caller(segment);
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

const LocalMethod& method_for(LocalSide side)
{
    return side == LocalSide::screen_model ? DIRECT_METHOD : CONSOLE_METHOD;
}

} // namespace

void door_print(std::string_view text)
{
    print_with_method(method_for(output_route().local), text);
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
    send_to_caller(ansi_colour_sequence(pair.foreground, pair.background));
    screen_set_colour(pair.foreground, pair.background);
}

void apply_colour_console(int value)
{
    if (!door.ansi_enabled)
        return;
    apply_colour_pair_console(colour_pair_for(value));
}

void apply_colour_pair_console(ColourPair pair)
{
    // The sequence holds no colour code, so this applies nothing further.
    print_console(ansi_colour_sequence(pair.foreground, pair.background));
}

void door_newline()
{
    // CONS: and the caller get CR and LF as two pieces, each after its own
    // carrier test; on the model both are one line end.
    write_local_then_caller("\r", screen_newline);
    write_local_then_caller("\n", [] {});
}

void door_newlines(std::int16_t count)
{
    const int times = count > 1 ? count : 1;
    for (int done = 0; done < times; ++done)
        door_newline();
}

void door_beep()
{
    send_to_caller("\x07");
}

void remote_send(std::string_view text)
{
    // A run at a time, not a driver call and a carrier test per byte: the
    // same bytes, with a lost carrier noticed within 256 of them.
    remote_send_run(text);
}

void local_echo(std::string_view text)
{
    // The console device is opened and closed around every write; here that
    // is one call of the device.
    cons_write(text);
}

void write_local_then_caller(std::string_view bytes, const std::function<void()>& on_model)
{
    end_door_again_if_ended();
    if (output_route().local == LocalSide::cons_device) {
        print_console(bytes);
        return;
    }
    on_model();
    send_to_caller(bytes);
}

void write_caller_then_local(std::string_view bytes, const std::function<void()>& on_model)
{
    end_door_again_if_ended();
    if (output_route().local == LocalSide::cons_device) {
        print_console(bytes);
        return;
    }
    send_to_caller(bytes);
    on_model();
}

void send_to_caller(std::string_view bytes)
{
    if (output_route().caller == CallerSide::line)
        remote_send(bytes);
}

void on_screen_model(const std::function<void()>& action)
{
    if (output_route().local == LocalSide::screen_model)
        action();
}

} // namespace kestrel
