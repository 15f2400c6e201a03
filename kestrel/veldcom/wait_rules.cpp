/*
 * Keeps the call's time limit, its idle limit with a countdown warning, and a short-lived status
 * note, with their state in door.wait_rules. keep_wait_rules makes one pass over them and reports
 * what happened through the act callback; wait_rules_deadline gives the moment by which the next
 * pass is due. note_input starts the idle count again. The time limit is measured on
 * clock_day_continuous and the rest on clock_monotonic, so a time limit is carried over as seconds
 * left, never as a raw clock value.
 */
#include "kestrel/veldcom/internal/wait_rules.h"

#include "kestrel/platform/internal/clock.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/rounding.h"
#include "kestrel/serial/internal/serial.h"
#include "kestrel/veldcom/internal/numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrel {

namespace {

constexpr double SECONDS_PER_MINUTE = 60.0;
// Infinity stands for no deadline: std::min passes over it, and the seconds left until it never
// run down.
constexpr double NONE_DUE = std::numeric_limits<double>::infinity();

// The sysop's minutes; nullopt when unset or not a number of 0 or more, so
// a mistyped value leaves the door's own.
std::optional<double> sysop_idle_minutes()
{
    const std::optional<std::string> value = process_env(IDLE_MINUTES_VARIABLE);
    if (!value)
        return std::nullopt;
    const std::optional<double> minutes = whole_text_number(*value);
    if (!minutes || std::isinf(*minutes))
        return std::nullopt;
    return minutes;
}

bool idle_limit_runs()
{
    return door.wait_rules.idle_limit && !door.wait_rules.held;
}

// The monotonic moment the idle limit ends the call; infinity when none runs.
double idle_end()
{
    if (!idle_limit_runs())
        return NONE_DUE;
    return door.wait_rules.last_input + idle_limit_seconds();
}

// The caller's time limit as a monotonic deadline, while it lies ahead; it
// does not run while the rules are held.
double time_limit_deadline()
{
    // A limit already passed counts as no deadline here, since a moment in the past would end
    // every wait at once.
    const double left = door.time_limit_end - clock_day_continuous();
    return left > 0 && !door.wait_rules.held ? clock_monotonic() + left : NONE_DUE;
}

// The next moment the warning's seconds change, or the end itself.
double next_idle_moment(double end, double now)
{
    const double left = end - now;
    if (left > IDLE_WARNING_SECONDS)
        return end - IDLE_WARNING_SECONDS;
    if (left <= 0)
        return now;
    // With 2.3 seconds left the warning shows 3, so the next change is at end - 2, 0.3 seconds
    // from now.
    return end - (round_up(left) - 1);
}

int seconds_shown(double left)
{
    // Rounded up, so the last fraction of a second still shows 1; a look after the end gives 0,
    // not a negative number.
    return static_cast<int>(round_up(std::max(left, 0.0)));
}

void end_note_when_over(double now)
{
    WaitRules& rules = door.wait_rules;
    if (rules.note.empty() || now < rules.note_until)
        return;
    // Clearing the text also takes note_until out of wait_rules_deadline, which would otherwise
    // keep returning a past moment.
    rules.note.clear();
    report_wait_event(WaitEvent::status_changed);
}

void keep_idle_limit(double now)
{
    WaitRules& rules = door.wait_rules;
    const double left = idle_end() - now;
    if (left <= 0) {
        // Cleared before the event, so the handler finds no warning running and note_input has no
        // status change to report.
        rules.idle_warning_shown = 0;
        report_wait_event(WaitEvent::idle_expired);
        note_input(); // the door's trap let it go on: a new count
        return;
    }
    if (left > IDLE_WARNING_SECONDS)
        return;
    // Zero means no warning has been given, so this event comes once per countdown; the seconds
    // stored below are at least 1, as left is above 0.
    if (rules.idle_warning_shown == 0)
        report_wait_event(WaitEvent::idle_warning);
    const int seconds = seconds_shown(left);
    // Passes may come more often than once a second; the status changes only with the number.
    if (seconds == rules.idle_warning_shown)
        return;
    rules.idle_warning_shown = seconds;
    report_wait_event(WaitEvent::status_changed);
}

} // namespace

void note_input()
{
    WaitRules& rules = door.wait_rules;
    rules.last_input = clock_monotonic();
    if (rules.idle_warning_shown == 0)
        return;
    rules.idle_warning_shown = 0;
    report_wait_event(WaitEvent::status_changed);
}

double idle_limit_seconds()
{
    const double minutes = sysop_idle_minutes().value_or(door.idle_minutes);
    // 5 minutes make 300 seconds. A sysop's 0 is a value too, so it replaces the door's minutes
    // and means no limit.
    return minutes > 0 ? minutes * SECONDS_PER_MINUTE : NONE_DUE;
}

std::optional<int> idle_warning_seconds()
{
    // While the rules are held idle_end is infinite, so no seconds are given even if a warning had
    // been showing.
    if (door.wait_rules.idle_warning_shown == 0 || std::isinf(idle_end()))
        return std::nullopt;
    return seconds_shown(idle_end() - clock_monotonic());
}

void show_status_note(std::string_view text)
{
    door.wait_rules.note = text;
    door.wait_rules.note_until = clock_monotonic() + NOTE_SECONDS;
    report_wait_event(WaitEvent::status_changed);
}

std::string status_note()
{
    const WaitRules& rules = door.wait_rules;
    // Judged by the clock, as the text stays stored until the next keep_wait_rules pass clears it.
    return clock_monotonic() < rules.note_until ? rules.note : std::string();
}

void report_wait_event(WaitEvent event)
{
    if (door.wait_rules.act != nullptr)
        door.wait_rules.act(event);
}

bool time_limit_passed()
{
    return door.wait_rules.time_limit && clock_day_continuous() >= door.time_limit_end;
}

void hand_down_output_limits()
{
    const WaitRules& rules = door.wait_rules;
    OutputLimits limits;
    // With 60 seconds left and the monotonic clock at 200, output gives up at 260; a limit already
    // passed gives a moment in the past.
    if (rules.time_limit)
        limits.give_up_at = clock_monotonic() + (door.time_limit_end - clock_day_continuous());
    if (rules.idle_limit)
        limits.stall_seconds = idle_limit_seconds();
    serial_set_output_limits(limits);
}

void keep_wait_rules()
{
    // Done before the check for held, so the serial side gets its limits even while the rules here
    // are held.
    hand_down_output_limits();
    const double now = clock_monotonic();
    end_note_when_over(now);
    if (door.wait_rules.held)
        return;
    // Reported on every pass once the limit is passed, for as long as the handler lets the call go
    // on.
    if (door.wait_rules.time_limit && clock_day_continuous() >= door.time_limit_end)
        report_wait_event(WaitEvent::time_expired);
    if (idle_limit_runs())
        keep_idle_limit(now);
}

double wait_rules_deadline()
{
    const WaitRules& rules = door.wait_rules;
    double deadline = time_limit_deadline();
    // Without a note, note_until is left over from an earlier one and must not count.
    if (!rules.note.empty())
        deadline = std::min(deadline, rules.note_until);
    const double end = idle_end();
    if (!std::isinf(end))
        deadline = std::min(deadline, next_idle_moment(end, clock_monotonic()));
    return deadline;
}

} // namespace kestrel
