#!/usr/bin/env python3
"""The goals of make bench, and the table that says which a run met.

run_bench.py and busy_board.py write their figures into one JSON file
(--figures); this script prints each figure beside its goal and exits 1 when
any goal is missed, naming it.

Usage: python3 bench/goals.py FIGURES.json
"""

import json
import sys

# (figure, what it is, goal, "max" or "min", unit). A figure the run did not
# take is reported as missing, which is a miss too.
GOALS = [
    ("private_kb", "private memory per waiting door (busy board median)", 120, "max", "KB"),
    ("rss_mb", "peak resident memory of a page run", 1.8, "max", "MB"),
    ("stripped_kb", "stripped kestrel", 400, "max", "KB"),
    ("instructions", "instructions per statistics page run (callgrind)", 600_000, "max", ""),
    ("output_instructions_per_byte", "instructions per byte sent, in remote_send", 40, "max", ""),
    ("system_calls", "system calls per statistics page run (strace -c; 207 before this round)", 207,
     "max", ""),
    ("page_ratio", "page to the caller, kestrel / cat", 1.5, "max", "x"),
    ("page_writes", "writes that carry the page to the line", 2, "max", ""),
    ("text_file_pty", "show_text_file to a pty, x 115,200 bit/s", 500, "min", "x"),
    ("text_file_socket", "show_text_file to a socket, x 115,200 bit/s", 500, "min", "x"),
    ("wait_wakeups_per_s", "wake-ups a second of a door waiting for a key (most of pty, socket, stdio)",
     0.2, "max", "/s"),
    ("wait_percent", "processor of a door waiting for a key (most of the three)", 0.05, "max", "%"),
    ("busy_percent", "processor of the busy board's waiting doors together", 1.0, "max", "%"),
    ("hang_up_to_exit_ms", "hang-up at the key prompt to the door's exit, beyond cat's (median)", 1.0,
     "max", "ms"),
]


def goal_of(name):
    return next(goal for figure, _, goal, _, _ in GOALS if figure == name)


def met(value, goal, sense):
    return value <= goal if sense == "max" else value >= goal


def report(figures):
    """Prints the table; returns the names of the goals missed."""
    missed = []
    print("goals:")
    for name, label, goal, sense, unit in GOALS:
        value = figures.get(name)
        bound = f"{'at most' if sense == 'max' else 'at least'} {goal:,g}{unit}"
        if value is None:
            verdict = "MISSED (not measured)"
        else:
            verdict = "met" if met(value, goal, sense) else "MISSED"
        shown = "-" if value is None else f"{value:,.0f}{unit}" if value >= 1000 else f"{value:.3g}{unit}"
        print(f"  {label}: {shown}  (goal: {bound})  {verdict}")
        if verdict != "met":
            missed.append(label)
    load = figures.get("load_average")
    if load is not None:
        print(f"  load average at the start of the run: {load:.2f}")
    if missed:
        print(f"goals missed: {len(missed)} of {len(GOALS)}: " + "; ".join(missed))
    else:
        print(f"every goal met ({len(GOALS)})")
    return missed


def load(path):
    try:
        with open(path) as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def record(path, **figures):
    """Adds figures to the file, keeping what is there."""
    kept = load(path)
    kept.update(figures)
    with open(path, "w") as f:
        json.dump(kept, f, indent=1, sort_keys=True)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    return 1 if report(load(sys.argv[1])) else 0


if __name__ == "__main__":
    sys.exit(main())
