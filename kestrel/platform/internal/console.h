// The sysop console: the terminal on which the local screen is mirrored and
// from which the sysop's keys are read.
//
// Which terminal it is: KESTREL_CONSOLE names one (none when "none" or not an
// openable terminal); without it, standard input/output when they are a
// terminal. It is never the caller's line: a terminal that may be (its device
// is one a line may name, or it is standard input/output while a line may be
// stdio or a socket, whose standard input/output are a board daemon's) waits
// until the line is known, and one that is the line's device is no console.
#pragma once

#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/screen.h"

#include <array>
#include <string>
#include <vector>

#include <termios.h>

namespace kestrel {

enum class ConsoleChoice {
    from_environment, // KESTREL_CONSOLE, else standard input/output if a terminal
    none,
};

// Chooses the console and opens it (raw keyboard, hidden terminal cursor
// while the model's is hidden, its restore registered with process_finish),
// unless it may be the caller's line: possible_lines are the lines the run
// may open (device paths, "stdio", "fd:N" ...). Standard error counts as the
// caller's while it may be. Opening again switches to the new choice.
void console_open(ConsoleChoice choice, const std::vector<std::string>& possible_lines = {});
void console_close();

// A local run: no line opens, so a console held back is the sysop's.
void console_run_is_local();
// The caller's line opened on these descriptors. A terminal on the line's
// device is no console (one KESTREL_CONSOLE named is refused: see
// console_refusal); standard input/output are none beside a socket line;
// a console held back opens otherwise.
void console_meet_caller_line(int in_fd, int out_fd);
// Why the terminal KESTREL_CONSOLE names is no console, for the door's log;
// empty when it was not refused.
const std::string& console_refusal();
bool console_is_open();
// Nobody can see the door: its console was to be standard input/output,
// which are no terminal (a local run with its output to a file or a pipe).
bool console_unseen();

// Descriptor the keyboard is read from, or -1; the wait polls it.
int console_input_fd();

// The console hung up: stop mirroring and reading keys, without touching the
// terminal again.
void console_drop();
// True once after the console was dropped while it was the door's
// controlling terminal, whose hang-up sends SIGHUP: that signal is the
// console's, not the caller's.
bool console_take_hangup();
// True from a drop until the console is opened or closed again.
bool console_was_dropped();

// Repaints the cells that changed since the last flush, without waiting for
// the terminal: what it does not take now is handed over by later flushes,
// and while it holds back, further changes wait in the model.
void console_flush();

// The descriptor to poll for POLLOUT while the terminal has not taken all
// of the painting, else -1. Once it is writable, console_flush goes on.
int console_pending_output_fd();
// Flushes when the last flush is 50 ms or more ago; called during output.
void console_flush_if_due();

// All the console keeps: the terminal it mirrors to and what that shows,
// and what became of the console.
struct ConsoleTerminal {
    int input_fd = -1;
    // Never blocks: a terminal that does not read must not hold the door up.
    int output_fd = -1;
    bool owns_input_fd = false; // opened by the console, so ours to close
    bool owns_output_fd = false;
    int output_flags_to_restore = -1; // set when O_NONBLOCK had to be added
    // The door's controlling terminal: its hang-up sends the door SIGHUP.
    bool controls_door = false;
    termios saved_mode{};
    bool operator==(const ConsoleTerminal&) const = default;
};

// What the terminal shows now, so a flush sends only what changed (-1:
// not known).
struct ConsolePainted {
    std::array<ScreenCell, SCREEN_ROWS * SCREEN_COLUMNS> cells{};
    bool valid = false;
    int rows = 0; // the part of the model the terminal has room for
    int columns = 0;
    int pen = -1;        // attribute the terminal draws in
    int cursor_row = -1; // where the terminal's cursor stands
    int cursor_column = -1;
    int cursor_shown = -1;
    unsigned bells = 0;
    bool operator==(const ConsolePainted&) const = default;
};

// The open console; all of it goes when the console closes or is dropped.
struct ConsoleMirror {
    bool open = false;
    ConsoleTerminal terminal;
    ConsolePainted painted;
    // Painting the terminal has not taken yet. Nothing more is painted while
    // it holds bytes, so the changes wait in the model and this stays within
    // one screen's painting.
    std::string unwritten;
    double last_flush = 0.0;
    // The model's cells that changed since the last painting.
    ScreenRect damage;
    bool operator==(const ConsoleMirror&) const = default;
};

struct ConsoleState {
    ConsoleMirror mirror;
    // The controlling terminal hung up and was dropped; the SIGHUP that
    // brings is the console's.
    bool hangup_sends_signal = false;
    // The console was dropped since it was opened: a local run has nobody
    // left.
    bool lost = false;
    // The chosen terminal may be the caller's line: it waits for the line.
    bool held = false;
    // The console was to be standard input/output, no KESTREL_CONSOLE
    // naming another (or none).
    bool chose_stdio = false;
    // Otherwise the terminal KESTREL_CONSOLE names ("none" for none).
    std::string named;
    std::string refusal;
    bool operator==(const ConsoleState&) const = default;
};

// Closes the console and forgets its choice, for a fresh start within the
// process.
void console_reset();
// To read, for the reset's test.
const ConsoleState& console_state();

} // namespace kestrel
