// The limits every wait of the library keeps besides its own deadline (the
// caller's time, the idle limit) and the notes it shows on the status line,
// from the door context's wait_rules.
#pragma once

#include "kestrel/doormdm/door_context.h"

#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

constexpr const char* IDLE_MINUTES_VARIABLE = "KESTREL_IDLE_MINUTES";
constexpr double IDLE_WARNING_SECONDS = 30.0;
constexpr double NOTE_SECONDS = 3.0;

// A byte that counts for the idle limit came: the count starts again and a
// warning under way ends.
void note_input();

// The idle limit in seconds: KESTREL_IDLE_MINUTES when it holds a number of 0
// or more, else door.idle_minutes; infinity for 0 (no limit).
double idle_limit_seconds();

// The whole seconds left before the idle limit ends the call, while its
// warning runs; nullopt otherwise.
std::optional<int> idle_warning_seconds();

// What a sysop key did, shown on the status line's right end for
// NOTE_SECONDS; empty when no note is showing.
void show_status_note(std::string_view text);
std::string status_note();

// Tells the layers above of a wait event, when they registered for it.
void report_wait_event(WaitEvent event);

// The caller's time limit, where the door keeps it, has passed.
bool time_limit_passed();

// Hands the limits to the wait for the line to take output, as data: the
// caller's time (where kept, held or not: an ending's message to a caller
// who stopped reading is not waited for past it) and the idle limit as the
// longest a line may take nothing. Every pass of a wait hands them down, and
// whoever changes the rules outside a wait.
void hand_down_output_limits();

// Every pass of a wait that found nothing: a limit that passed ends the call
// (the registered ending; an ending that lets the door go on starts the idle
// count again), a warning starting is told, and the status line is
// redrawn while the warning counts down or when a note ends.
void keep_wait_rules();

// When keep_wait_rules has something to do next (monotonic seconds), for the
// wait's sleep: the time limit, the warning and each of its seconds, the
// idle limit, a note's end. Infinity when nothing is due.
double wait_rules_deadline();

} // namespace kestrel
