#include "kestrel/veldcom/line_input.h"
#include "kestrel/veldcom/internal/keys.h"
#include "kestrel/veldcom/internal/output.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/internal/line_editor.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/output.h"

namespace kestrel {

namespace {

// The screen model's cursor shows where typing goes; CONS: has none to show.
void show_local_cursor(bool shown)
{
    on_screen_model([shown] { screen_show_cursor(shown); });
}

void run_hook(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

void complete_allowed(std::string& allowed, std::int16_t max_length)
{
    // The default set gets backspace and Enter in single-key mode too, so
    // there they end the input like any other key of the set.
    if (allowed.empty())
        allowed = std::string(DEFAULT_INPUT_CHARS) + EDITOR_BACKSPACE + EDITOR_ENTER;
    else if (max_length != SINGLE_KEY)
        allowed += {EDITOR_BACKSPACE, EDITOR_ENTER};
}

// Passes of carrier test, poll and hooks until a key read_key gives that
// occurs in allowed came. False when the carrier is gone and the trap let
// the door go on.
bool next_allowed_key(std::string (*read_key)(), const std::string& allowed,
                      const LineInputHooks& hooks, std::string& key)
{
    for (;;) {
        if (!carrier_check(door.trap_events))
            return false;
        key = read_key();
        run_hook(hooks.after_poll);
        if (key.empty()) {
            idle_until(NO_DEADLINE);
            continue;
        }
        if (allowed.find(key) == std::string::npos)
            continue;
        run_hook(hooks.on_accepted_key);
        return true;
    }
}

void read_single_key(std::string_view echo, std::string_view prompt, std::string& result,
                     const std::string& allowed, const LineInputHooks& hooks)
{
    door_print(std::string(prompt) + " ");
    std::string key;
    // No line is edited here: a caller's DEL is the key DEL.
    if (!next_allowed_key(door_inkey, allowed, hooks, key))
        return;
    result = key;
    door_print(echo.empty() ? std::string_view(key) : echo);
    door_newline();
}

// Cuts the field so that prompt, blank and field fit in the line. Without a
// limit nothing needs to fit; a prompt that leaves no column for a field is
// refused rather than given a field of no or negative length.
void fit_field_to_line(std::int16_t& max_length, std::size_t prompt_width)
{
    if (max_length < SINGLE_KEY)
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    if (max_length == 0)
        return;
    const long room = LINE_INPUT_WIDTH - static_cast<long>(prompt_width);
    if (room < 1)
        raise_runtime_error(ERR_ILLEGAL_FUNCTION_CALL);
    if (room < max_length)
        max_length = static_cast<std::int16_t>(room);
}

// The parenthesis stands in the column of the blank after the prompt, so the
// dashes lie over the columns the typed characters will take.
void print_guide_line(std::size_t prompt_width, std::int16_t max_length)
{
    if (max_length == 0)
        return;
    door_print(std::string(prompt_width, ' ') + COLOUR_CODE + "9(" +
               std::string(static_cast<std::size_t>(max_length), '-') + ")" + COLOUR_CODE + "0");
}

void read_line(std::string_view echo, std::string_view prompt, std::string& result,
               std::int16_t& max_length, const std::string& allowed, const LineInputHooks& hooks)
{
    const std::size_t prompt_width = strip_colour_codes(prompt).size();
    fit_field_to_line(max_length, prompt_width);
    print_guide_line(prompt_width, max_length);
    door_newline();
    door_print(std::string(prompt) + " ");
    const long limit = max_length == 0 ? UNLIMITED_INPUT : max_length;
    show_local_cursor(true);
    std::string buffer;
    std::string key;
    do {
        if (!next_allowed_key(editor_read_key, allowed, hooks, key))
            return;
    } while (editor_take_key(buffer, key, echo, limit) != EditorStep::ended);
    result = buffer;
    show_local_cursor(false);
}

} // namespace

void line_input(std::string_view echo, std::string_view prompt, std::string& result,
                std::int16_t& max_length, std::string& allowed, const LineInputHooks& hooks)
{
    complete_allowed(allowed, max_length);
    if (max_length == SINGLE_KEY)
        read_single_key(echo, prompt, result, allowed, hooks);
    else
        read_line(echo, prompt, result, max_length, allowed, hooks);
}

std::string line_input(std::string_view echo, std::string_view prompt, std::int16_t max_length,
                       std::string_view allowed, const LineInputHooks& hooks)
{
    std::string result;
    std::string accepted(allowed);
    line_input(echo, prompt, result, max_length, accepted, hooks);
    return result;
}

void proper_case(std::string& text)
{
    bool word_start = true;
    for (char& ch : text) {
        const auto code = static_cast<unsigned char>(ch);
        if (word_start && code >= 'a' && code <= 'z')
            ch = static_cast<char>(code - ('a' - 'A'));
        else if (!word_start && code >= 'A' && code <= 'Z')
            ch = static_cast<char>(code + ('a' - 'A'));
        // Letters, "`" and "{" continue a word; everything else starts one.
        word_start = code < 'A' || (code >= '[' && code <= '_') || code > '{';
    }
}

std::string proper_cased(std::string_view text)
{
    std::string proper(text);
    proper_case(proper);
    return proper;
}

std::string timed_line_input(std::string_view mask, std::int16_t timeout, std::int16_t& max_length)
{
    show_local_cursor(true);
    if (max_length == 0)
        max_length = UNLIMITED_INPUT;
    // A buffer never holds a negative count, so a negative limit never holds:
    // unlimited, up to the editor's own bound.
    const long limit = max_length < 0 ? UNLIMITED_INPUT : max_length;
    std::string buffer;
    double deadline = clock_deadline_after(timeout);
    for (;;) {
        if (clock_monotonic() >= deadline)
            return "";
        if (!carrier_check(door.trap_events))
            return "";
        const std::string key = editor_read_key();
        if (key.empty()) {
            idle_until(deadline);
            continue;
        }
        const EditorStep step = editor_take_key(buffer, key, mask, limit);
        if (step == EditorStep::ended)
            break;
        if (step == EditorStep::refused)
            door_beep();
        deadline = clock_deadline_after(timeout); // every key, beeped or not, restarts it
    }
    show_local_cursor(false);
    return buffer;
}

std::string timed_line(std::string_view mask, std::int16_t timeout, std::int16_t max_length)
{
    std::int16_t length = max_length;
    return timed_line_input(mask, timeout, length);
}

} // namespace kestrel
