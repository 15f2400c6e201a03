#!/usr/bin/env python3
"""A busy board: N doors at once, all waiting at their key prompts.

Every door runs in the same scratch copy of examples/node (the caller at
38400 on a port at 115200, COM2), each with its caller's line on a
pseudo-terminal of its own (KESTREL_COM2=/dev/pts/N) and no sysop console
(KESTREL_CONSOLE=none), as a board of many telnet nodes runs them. This script
plays every caller.

Reported:
  start      time from starting the first door to the last of the N pages
             having reached its caller (the key prompt), beside the time the
             script took to start them all
  processor  the N doors' processor time together over --wait-seconds while
             all wait for a key, as a share of one processor, and their
             wake-ups per second
  memory     private memory of each waiting door (Private_Clean +
             Private_Dirty of /proc/PID/smaps_rollup): median and largest
Then every caller types a key and every door must end with status 0.
With --figures FILE the figures are added to FILE, for bench/goals.py.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

from goals import goal_of, record
from run_bench import PROMPT_END, Door, Pty, cpu_ns, fail, make_node, pump, wakeups

TIMEOUT = 60.0
CPU_GOAL_PERCENT = goal_of("busy_percent")
PRIVATE_GOAL_KB = goal_of("private_kb")


def private_kb(pid):
    """Memory only this process holds: its private clean and dirty pages."""
    total = 0
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total


def start_doors(door, count):
    doors = []
    for _ in range(count):
        caller = Pty()
        doors.append((door.start([door.kestrel, "CHAIN.TXT"], caller), caller))
    return doors


def all_prompted(doors):
    return all(PROMPT_END.search(caller.received) for _, caller in doors)


def measure(door, count, wait_seconds):
    start = time.perf_counter()
    doors = start_doors(door, count)
    callers = [caller for _, caller in doors]
    started = time.perf_counter() - start
    try:
        if not pump(callers, lambda: all_prompted(doors), TIMEOUT):
            fail(f"{sum(1 for _, c in doors if not PROMPT_END.search(c.received))} of {count} "
                 f"pages did not reach their callers within {TIMEOUT:.0f} s")
        to_prompts = max(caller.last_arrival for _, caller in doors) - start
        time.sleep(0.5)  # every door into its wait
        pids = [process.pid for process, _ in doors]
        cpu_before = sum(cpu_ns(pid) for pid in pids)
        woken_before = sum(wakeups(pid) for pid in pids)
        watch_start = time.perf_counter()
        pump(callers, lambda: time.perf_counter() - watch_start >= wait_seconds, wait_seconds + 1)
        elapsed = time.perf_counter() - watch_start
        used = (sum(cpu_ns(pid) for pid in pids) - cpu_before) / 1e9
        woken = sum(wakeups(pid) for pid in pids) - woken_before
        private = sorted(private_kb(pid) for pid in pids)
        for _, caller in doors:
            os.write(caller.master, b"x")
        ended = lambda: all(process.poll() is not None for process, _ in doors)
        if not pump(callers, ended, TIMEOUT):
            fail("not every door ended after its caller's key")
        failed = [process.returncode for process, _ in doors if process.returncode != 0]
        if failed:
            fail(f"{len(failed)} doors ended with a status other than 0: {failed[:5]}")
    finally:
        for process, caller in doors:
            if process.poll() is None:
                process.kill()
                process.wait()
            caller.close()
    return {"started_s": started, "to_prompts_s": to_prompts, "seconds": elapsed, "cpu_s": used,
            "percent": 100 * used / elapsed, "wakeups_per_s": woken / elapsed,
            "private_median_kb": statistics.median(private), "private_max_kb": private[-1]}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="build directory configured with -DKESTREL_BENCH=ON")
    parser.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--doors", type=int, default=100)
    parser.add_argument("--wait-seconds", type=float, default=5.0)
    parser.add_argument("--figures", help="JSON file the figures are added to (bench/goals.py)")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="kestrel-busy-") as work_dir:
        node = make_node(args.source, work_dir, 38400, 115200)
        print(f"busy board: {args.doors} doors in one node directory, each on a pty of its own, "
              f"no sysop console; load average {os.getloadavg()[0]:.2f}")
        m = measure(Door(os.path.abspath(args.build), node), args.doors, args.wait_seconds)
        print(f"  all {args.doors} pages at their callers: {m['to_prompts_s'] * 1000:.0f} ms after "
              f"the first door started (the last started at {m['started_s'] * 1000:.0f} ms)")
        print(f"  all {args.doors} waiting for a key: {m['cpu_s'] * 1000:.2f} ms of processor in "
              f"{m['seconds']:.2f} s = {m['percent']:.3f}% of one processor together, "
              f"{m['wakeups_per_s']:.0f} wake-ups/s  (goal: under {CPU_GOAL_PERCENT:g}%)")
        print(f"  private memory per waiting door: {m['private_median_kb']:.0f} KB median, "
              f"{m['private_max_kb']} KB largest  (goal: at most {PRIVATE_GOAL_KB} KB)")
        if args.figures:
            record(args.figures, private_kb=m["private_median_kb"], busy_percent=m["percent"],
                   busy_doors=args.doors)


if __name__ == "__main__":
    sys.exit(main())
