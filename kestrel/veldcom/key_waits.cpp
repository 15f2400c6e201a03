#include "kestrel/veldcom/key_waits.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/text_case.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/internal/keys.h"
#include "kestrel/veldcom/output.h"

namespace kestrel {

namespace {

// The next key before deadline (monotonic seconds), or empty.
std::string key_before(double deadline)
{
    for (;;) {
        if (!carrier_check(door.trap_events))
            return "";
        std::string key = door_inkey();
        if (!key.empty())
            return key;
        if (clock_monotonic() >= deadline)
            return "";
        idle_until(deadline);
    }
}

} // namespace

std::string door_wait_key()
{
    return key_before(NO_DEADLINE);
}

std::string door_wait_key(int seconds)
{
    return key_before(clock_monotonic() + seconds);
}

void door_clear_keys()
{
    while (carrier_check(door.trap_events) && !door_inkey().empty()) {
    }
}

char key_answer(std::string_view allowed, const std::string& key)
{
    if (key.size() != 1)
        return '\0';
    for (const char answer : allowed) {
        if (answer != '\0' && upper_cased(std::string(1, answer)) == upper_cased(key))
            return answer;
    }
    return '\0';
}

char door_get_answer(std::string_view allowed, char enter_default)
{
    for (;;) {
        const std::string key = door_wait_key();
        if (key.empty())
            return '\0'; // the caller is gone and the trap let the wait go
        if (key == "\r" && enter_default != '\0')
            return enter_default;
        const char answer = key_answer(allowed, key);
        if (answer != '\0')
            return answer;
    }
}

bool door_yes_no(std::string_view question, bool enter_default)
{
    door_print(question);
    door_print(enter_default ? " (Y/n)? " : " (y/N)? ");
    const char answer = door_get_answer("YN", enter_default ? 'Y' : 'N');
    if (answer == '\0')
        return enter_default;
    door_print(answer == 'Y' ? "Yes" : "No");
    door_newline();
    return answer == 'Y';
}

} // namespace kestrel
