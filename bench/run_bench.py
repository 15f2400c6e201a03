#!/usr/bin/env python3
"""Whole-process benchmark of the door, as a board runs it.

The door runs in a scratch copy of examples/node with a CHAIN.TXT that puts
the caller online (caller 38400, port 115200, COM2), its caller's line on a
pseudo-terminal (KESTREL_COM2=/dev/pts/N) and its sysop console on another
(KESTREL_CONSOLE=/dev/pts/M, 80 x 25). This script plays the caller and the
sysop's terminal: it reads both as fast as they come.

Reported in one run:
  page       time from starting kestrel to the whole page (up to the key
             prompt) having reached the caller, against cat of the same bytes
             to the same kind of pty started the same way; median of --runs.
             byte_cat, one write per byte and nothing else, shows what one
             write per byte would cost; kestrel --version against
             cat /dev/null shows how much of it is starting a process.
  syscalls   the page's writes to the caller's line and the run's system
             calls (strace)
  wait       processor time and wake-ups of the door while it waits for the
             caller's key, on a pty, a socket and stdio; beside it a process
             waking every 10 ms, as the door's wait once did (idle_floor)
  memory     peak resident set of a whole run (/usr/bin/time -v)
  text file  show_text_file of a 256 KiB ANSI file to the caller's pty and
             socket
  callgrind  instructions of one page run (valgrind --tool=callgrind), and
             those inside remote_send per byte the caller received
  hang-up    time from the caller hanging up at the key prompt to the
             door's exit
  size       the door's size stripped
With --figures FILE the figures go into FILE too, for bench/goals.py.
"""

import argparse
import fcntl
import os
import re
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

from goals import goal_of, record

# The key prompt ends the page: its text, then its closing colours and "=-".
PROMPT_END = re.compile(rb"SLAP THAT KEY.{0,40}?=-", re.DOTALL)
# 8N1: a start bit, 8 data bits, a stop bit.
LINE_BITS_PER_BYTE = 10
FASTEST_LINE_RATE = 115200
TEXT_FILE_BYTES = 256 * 1024
TIMEOUT = 30.0
# The door's wait once passed every 10 ms; idle_floor shows what that cost.
OLD_WAIT_PASS_MS = 10
# The goals (bench/goals.py), printed beside each figure.
PAGE_RATIO_GOAL = goal_of("page_ratio")
PAGE_WRITES_GOAL = goal_of("page_writes")
TEXT_FILE_GOAL = goal_of("text_file_pty")
WAKEUPS_GOAL = goal_of("wait_wakeups_per_s")
WAIT_PERCENT_GOAL = goal_of("wait_percent")
MEMORY_GOAL_MB = goal_of("rss_mb")
HANG_UP_RUNS = 11
# Every byte to the caller goes through remote_send, a run at a time; callgrind
# sees the run (remote_send itself only passes it on).
OUTPUT_PATH = "kestrel::remote_send_run*"


def fail(message):
    print(f"run_bench: {message}", file=sys.stderr)
    sys.exit(1)


class Pty:
    """A pseudo-terminal pair; the door or cat drives the slave."""

    def __init__(self, raw=False):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        if raw:
            tty.setraw(self.slave)
        self.name = os.ttyname(self.slave)
        self.received = bytearray()
        self.last_arrival = None
        self.first_arrival = None

    def read_some(self):
        """Takes what the master has; False once the slave side is gone."""
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        if not data:
            return False
        now = time.perf_counter()
        if self.first_arrival is None:
            self.first_arrival = now
        self.last_arrival = now
        self.received += data
        return True

    def close(self):
        os.close(self.master)
        os.close(self.slave)


class SocketCaller:
    """The caller's end of a connected socket pair; the door inherits the
    other end (KESTREL_LINE=fd:N), as a board hands over a telnet caller."""

    def __init__(self):
        self.sock, self.door_end = socket.socketpair()
        self.master = self.sock.fileno()
        self.received = bytearray()
        self.last_arrival = None
        self.first_arrival = None

    read_some = Pty.read_some

    def close(self):
        self.sock.close()
        self.door_end.close()


# How the door reaches its caller in a run: a pty named by KESTREL_COM2, a
# socket (fd:3) or stdio (the pty as standard input and output).
LINE_KINDS = ("pty", "socket", "stdio")


def caller_for(kind):
    return SocketCaller() if kind == "socket" else Pty()


def line_environment(kind, caller):
    if kind == "socket":
        return {"KESTREL_LINE": f"fd:{caller.door_end.fileno()}"}
    if kind == "stdio":
        return {"KESTREL_LINE": "stdio"}
    return {"KESTREL_COM2": caller.name}


def pump(ptys, until, timeout=TIMEOUT):
    """Reads every pty until until() holds; False on timeout. A line whose
    door end is gone is no longer watched, so it cannot keep the loop busy."""
    by_master = {p.master: p for p in ptys}
    poller = select.poll()
    for master in by_master:
        poller.register(master, select.POLLIN)
    deadline = time.perf_counter() + timeout
    while not until():
        left = deadline - time.perf_counter()
        if left <= 0:
            return False
        for master, _ in poller.poll(min(left, 0.05) * 1000):
            if not by_master[master].read_some():
                poller.unregister(master)
    return True


def drain_until_exit(process, ptys, timeout=TIMEOUT):
    """Reads every pty until the process ended and nothing more comes."""
    if not pump(ptys, lambda: process.poll() is not None, timeout):
        process.kill()
        process.wait()
        fail(f"{process.args[0]} did not end within {timeout} s")
    while True:
        ready, _, _ = select.select([p.master for p in ptys], [], [], 0.05)
        if not ready:
            return
        if not any(p.read_some() for p in ptys if p.master in ready):
            return


def make_node(source_dir, work_dir, caller_rate, port_rate):
    node = os.path.join(work_dir, "node")
    shutil.copytree(os.path.join(source_dir, "examples", "node"), node)
    chain = os.path.join(node, "CHAIN.TXT")
    with open(chain, "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[19] = str(caller_rate).encode()  # caller's rate
    lines[30] = str(port_rate).encode()  # port rate
    with open(chain, "wb") as f:
        f.write(b"\r\n".join(lines))
    return node


class Door:
    """Starts programs in the node as the board would: its directory, a
    small environment, standard input from /dev/null."""

    def __init__(self, build_dir, node):
        self.kestrel = os.path.join(build_dir, "kestrel", "statsdoor", "kestrel")
        self.text_file_bench = os.path.join(build_dir, "bench", "text_file_bench")
        self.byte_cat = os.path.join(build_dir, "bench", "byte_cat")
        self.idle_floor = os.path.join(build_dir, "bench", "idle_floor")
        self.node = node
        for program in (self.kestrel, self.text_file_bench, self.byte_cat, self.idle_floor):
            if not os.access(program, os.X_OK):
                fail(f"{program} is not built")

    def start(self, command, caller, console=None, stdout=subprocess.DEVNULL, kind="pty"):
        env = {"PATH": "/usr/bin:/bin", "KESTREL_CONSOLE": console.name if console else "none"}
        env.update(line_environment(kind, caller))
        stdin = subprocess.DEVNULL
        if kind == "stdio":
            stdin = stdout = caller.slave
        inherited = (caller.door_end.fileno(),) if kind == "socket" else ()
        return subprocess.Popen(command, cwd=self.node, env=env, stdin=stdin, stdout=stdout,
                                stderr=subprocess.DEVNULL, pass_fds=inherited)

    def page_run(self, prefix=(), key_at_first_byte=False, console=True,
                 on_page=None, kind="pty"):
        """One run of the door to its key prompt and the key.

        Returns (seconds to the whole page, seconds to its first byte, the
        page's bytes).
        With key_at_first_byte the key is typed as soon as the line is open,
        so the prompt finds it at once and no wait pass is run (callgrind).
        on_page(process, ptys) runs between the page and the key."""
        caller = caller_for(kind)
        sysop = Pty() if console else None
        ptys = [p for p in (caller, sysop) if p]
        start = time.perf_counter()
        process = self.start(list(prefix) + [self.kestrel, "CHAIN.TXT"], caller, sysop, kind=kind)
        typed = False

        def page_arrived():
            nonlocal typed
            if key_at_first_byte and caller.received and not typed:
                os.write(caller.master, b"x")
                typed = True
            return PROMPT_END.search(caller.received) is not None

        if not pump(ptys, page_arrived):
            process.kill()
            fail("the page did not reach the caller")
        seconds = caller.last_arrival - start
        first_byte = caller.first_arrival - start
        page = bytes(caller.received[:PROMPT_END.search(caller.received).end()])
        if on_page:
            on_page(process, ptys)
        if not typed:
            os.write(caller.master, b"x")
        drain_until_exit(process, ptys)
        self.last_caller_bytes = len(caller.received)
        for p in ptys:
            p.close()
        return seconds, first_byte, page

    def copy_run(self, command, size):
        """cat (or byte_cat) of the page to a raw pty on its standard output:
        seconds until size bytes reached the caller."""
        caller = Pty(raw=True)
        start = time.perf_counter()
        process = subprocess.Popen(command, cwd=self.node, env={"PATH": "/usr/bin:/bin"},
                                   stdin=subprocess.DEVNULL, stdout=caller.slave,
                                   stderr=subprocess.DEVNULL)
        if not pump([caller], lambda: len(caller.received) >= size):
            fail(f"the bytes of {command[0]} did not reach the caller")
        seconds = caller.last_arrival - start
        drain_until_exit(process, [caller])
        caller.close()
        return seconds


def start_up_run(command, cwd):
    """Seconds from starting a program that prints nothing much to its end."""
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, env={"PATH": "/usr/bin:/bin"}, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def measure_page(door, work_dir, runs):
    """Door, cat and byte_cat in turns, so all see the same load; then the
    start and end of a process alone, kestrel --version against cat
    /dev/null, in turns too."""
    page_file = os.path.join(work_dir, "page.bin")
    door.page_run()  # warm the caches for all
    times = {"door": [], "first_byte": [], "cat": [], "byte_cat": [], "kestrel_start": [],
             "cat_start": []}
    for _ in range(runs):
        seconds, first_byte, page = door.page_run()
        times["door"].append(seconds)
        times["first_byte"].append(first_byte)
        with open(page_file, "wb") as f:
            f.write(page)
        times["cat"].append(door.copy_run(["cat", page_file], len(page)))
        times["byte_cat"].append(door.copy_run([door.byte_cat, page_file], len(page)))
    for _ in range(runs):
        times["kestrel_start"].append(start_up_run([door.kestrel, "--version"], door.node))
        times["cat_start"].append(start_up_run(["cat", "/dev/null"], door.node))
    result = {"bytes": len(page)}
    for name, values in times.items():
        result[name] = {"median": statistics.median(values) * 1000, "min": min(values) * 1000,
                        "max": max(values) * 1000}
    result["ratio"] = result["door"]["median"] / result["cat"]["median"]
    result["floor_ratio"] = result["byte_cat"]["median"] / result["cat"]["median"]
    return result


def page_writes_in(trace):
    """The writes to the caller's line in an strace of a page run, up to the
    read of the key the harness types ("x"): the line is the descriptor the
    key is read from, counted from its open on (descriptors are reused)."""
    with open(trace) as f:
        entries = f.read().splitlines()
    key = next((i for i, entry in enumerate(entries) if re.match(r'read\(\d+, "x", \d+\)\s+= 1$', entry)), None)
    if key is None:
        fail(f"strace shows no read of the key (see {trace})")
    line_fd = re.match(r"read\((\d+),", entries[key]).group(1)
    opened = max(i for i, entry in enumerate(entries[:key])
                 if re.match(rf'openat\(.*"/dev/pts/\d+".*\)\s+= {line_fd}$', entry))
    return sum(1 for entry in entries[opened:key] if entry.startswith(f"write({line_fd},"))


def measure_syscalls(door, work_dir):
    """One page run under strace: the writes that carry the page to the
    caller's line, and every system call of a run (strace -c), the key typed
    once the page is there."""
    trace = os.path.join(work_dir, "strace-writes.txt")
    door.page_run(prefix=["strace", "-o", trace, "-e", "trace=openat,write,read", "-e", "signal=none"])
    summary = os.path.join(work_dir, "strace-c.txt")
    door.page_run(prefix=["strace", "-c", "-o", summary])
    calls = {}
    with open(summary) as f:
        for count, name in re.findall(r"^\s*[0-9.]+\s+[0-9.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)$", f.read(), re.M):
            calls[name] = int(count)
    total = calls.pop("total", None)
    if total is None:
        fail(f"strace -c gave no total (see {summary})")
    return {"page_writes": page_writes_in(trace), "total": total, "calls": calls}


def cpu_ns(pid):
    """Time the process has run on a processor, in nanoseconds; from the
    clock ticks of /proc/PID/stat where the kernel keeps no schedstat."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0])
    except FileNotFoundError:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = int(fields[11]) + int(fields[12])  # utime, stime
        return ticks * 1_000_000_000 // os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def measure_wait(door, seconds, kind):
    """The door's processor time and wake-ups over seconds of waiting for a
    key on a line of the kind, and, at the same time so under the same load,
    the processor time of idle_floor waking every 10 ms."""
    result = {}

    def watch(process, ptys):
        time.sleep(0.2)  # into the wait loop
        floor = subprocess.Popen([door.idle_floor, str(OLD_WAIT_PASS_MS), str(seconds)],
                                 stdout=subprocess.PIPE, text=True)
        cpu_before, woken_before = cpu_ns(process.pid), wakeups(process.pid)
        start = time.perf_counter()
        pump(ptys, lambda: time.perf_counter() - start >= seconds)
        elapsed = time.perf_counter() - start
        used = (cpu_ns(process.pid) - cpu_before) / 1e9
        result.update(cpu_ms=used * 1000, seconds=elapsed, percent=100 * used / elapsed,
                      wakeups_per_s=(wakeups(process.pid) - woken_before) / elapsed)
        report = floor.communicate()[0]
        floor_used, floor_elapsed = (float(x) for x in
                                     re.search(r"([0-9.]+) s of processor in ([0-9.]+) s", report).groups())
        result["floor_percent"] = 100 * floor_used / floor_elapsed

    door.page_run(on_page=watch, kind=kind)
    return result


def measure_memory(door, work_dir, runs=3):
    peaks = []
    for i in range(runs):
        report = os.path.join(work_dir, f"time-{i}.txt")
        door.page_run(prefix=["/usr/bin/time", "-v", "-o", report])
        with open(report) as f:
            found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read())
        if not found:
            fail("/usr/bin/time -v gave no peak resident set")
        peaks.append(int(found.group(1)))
    return {"peak_kb": max(peaks)}


def ansi_text_file(path, size):
    """size bytes of ANSI art: coloured blocks, cursor moves, CR LF lines."""
    shades = b"\xdb\xb2\xb1\xb0"
    lines = []
    total = 0
    n = 0
    while total < size:
        fg, bg = 30 + n % 8, 40 + (n // 8) % 8
        line = (b"\x1b[%d;%d;%dm" % (n % 2, fg, bg) + shades * 6 + b"\x1b[%d;%dH" % (1 + n % 23, 1 + n % 40)
                + b"\x1b[1;37m KESTREL'S NEST \x1b[0;36m" + shades[::-1] * 6 + b"\x1b[K\r\n")
        lines.append(line)
        total += len(line)
        n += 1
    data = b"".join(lines)[:size]
    with open(path, "wb") as f:
        f.write(data)
    return data


def measure_text_file(door, work_dir, kind):
    path = os.path.join(door.node, "BENCH.ANS")
    data = ansi_text_file(path, TEXT_FILE_BYTES)
    # The file as written: it has CR LF line ends and no Ctrl-Z.
    expected = data
    caller, sysop = caller_for(kind), Pty()
    out = os.path.join(work_dir, "text_file_bench.txt")
    with open(out, "w") as stdout:
        process = door.start([door.text_file_bench, "BENCH.ANS"], caller, sysop, stdout=stdout, kind=kind)
        drain_until_exit(process, [caller, sysop])
    caller.close()
    sysop.close()
    received = len(caller.received)
    if bytes(caller.received) != expected:
        fail(f"show_text_file: the caller received {received} bytes, not the file's {len(expected)} as written")
    with open(out) as f:
        call_seconds = float(re.search(r"show_text_file ([0-9.]+) s", f.read()).group(1))
    stream_seconds = caller.last_arrival - caller.first_arrival
    line_bytes_per_s = FASTEST_LINE_RATE / LINE_BITS_PER_BYTE
    rate = received / stream_seconds
    return {"file_bytes": len(data), "caller_bytes": received, "stream_s": stream_seconds,
            "call_s": call_seconds, "bytes_per_s": rate, "line_multiple": rate / line_bytes_per_s}


def measure_instructions(door, work_dir):
    """Instructions of the whole process, of main alone and of the output
    path (remote_send and all it calls); the key is waiting when the prompt
    comes, and no console repaints on a timer, so the count does not follow
    the machine's speed."""
    counts = {}
    for label, extra in (("total", []), ("main", ["--toggle-collect=main"]),
                         ("output", [f"--toggle-collect={OUTPUT_PATH}"])):
        out = os.path.join(work_dir, f"callgrind-{label}.out")
        log = os.path.join(work_dir, f"callgrind-{label}.log")
        prefix = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", f"--log-file={log}"] + extra
        door.page_run(prefix=prefix, key_at_first_byte=True, console=False)
        with open(log) as f:
            found = re.search(r"Collected : (\d+)", f.read())
        if not found:
            fail(f"callgrind reported no count (see {log})")
        counts[label] = int(found.group(1))
        if label == "output":
            counts["output_bytes"] = door.last_caller_bytes
    return counts


def hang_up_ms(process, caller):
    """Closes the caller's end and times the process's exit."""
    time.sleep(0.1)  # into the wait
    start = time.perf_counter()
    os.close(caller.master)
    process.wait(timeout=TIMEOUT)
    seconds = time.perf_counter() - start
    os.close(caller.slave)
    return seconds * 1000


def measure_hang_up(door):
    """Milliseconds from the caller hanging up (the pty's master closed)
    while the door waits at its key prompt to the door's exit, and the same
    for cat reading a pty, in turns: the kernel's ending of a process is in
    both. The door must end with status 0, as on any lost carrier."""
    times = {"door": [], "cat": []}
    for _ in range(HANG_UP_RUNS):
        caller = Pty()
        process = door.start([door.kestrel, "CHAIN.TXT"], caller)
        if not pump([caller], lambda: PROMPT_END.search(caller.received) is not None):
            process.kill()
            fail("the page did not reach the caller")
        times["door"].append(hang_up_ms(process, caller))
        if process.returncode != 0:
            fail(f"the door ended with status {process.returncode} on a hang-up")
        caller = Pty()
        process = subprocess.Popen(["cat"], stdin=caller.slave, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        times["cat"].append(hang_up_ms(process, caller))
    return {name: statistics.median(values) for name, values in times.items()}


def stripped_kb(door, work_dir):
    stripped = os.path.join(work_dir, "kestrel-stripped")
    subprocess.run(["strip", "-o", stripped, door.kestrel], check=True)
    return os.path.getsize(stripped) / 1024


def machine():
    lscpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
    model = re.search(r"Model name:\s*(.+)", lscpu)
    return {"cpu": model.group(1).strip() if model else "unknown", "nproc": os.cpu_count(),
            "kernel": os.uname().release}


def print_text_file_figures(door, work_dir, figures):
    for kind in ("pty", "socket"):
        text = measure_text_file(door, work_dir, kind)
        figures[f"text_file_{kind}"] = text["line_multiple"]
        print(f"show_text_file to a {kind}, {text['file_bytes']} byte ANSI file: {text['caller_bytes']} bytes "
              f"to the caller in {text['stream_s'] * 1000:.1f} ms (the call: {text['call_s'] * 1000:.1f} ms) = "
              f"{text['bytes_per_s']:,.0f} bytes/s = {text['line_multiple']:.1f} x 115,200 bit/s  "
              f"(goal: {TEXT_FILE_GOAL} x)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="build directory configured with -DKESTREL_BENCH=ON")
    parser.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--runs", type=int, default=31, help="page runs of the door and of cat")
    parser.add_argument("--wait-seconds", type=float, default=5.0)
    parser.add_argument("--caller-rate", type=int, default=38400)
    parser.add_argument("--port-rate", type=int, default=115200)
    parser.add_argument("--text-file-only", action="store_true", help="only show_text_file's figures")
    parser.add_argument("--figures", help="JSON file the figures are written to (bench/goals.py)")
    args = parser.parse_args()
    figures = {"load_average": os.getloadavg()[0]}
    try:
        measure_all(args, figures)
    finally:
        if args.figures:
            if os.path.exists(args.figures):
                os.remove(args.figures)
            record(args.figures, **figures)


def measure_all(args, figures):
    with tempfile.TemporaryDirectory(prefix="kestrel-bench-") as work_dir:
        node = make_node(args.source, work_dir, args.caller_rate, args.port_rate)
        door = Door(os.path.abspath(args.build), node)
        m = machine()
        print(f"machine: {m['cpu']}, {m['nproc']} processors, Linux {m['kernel']}, "
              f"load average {figures['load_average']:.2f}")
        print(f"line: caller {args.caller_rate}, port {args.port_rate}, COM2 on a pty; sysop console on a pty")

        if args.text_file_only:
            print_text_file_figures(door, work_dir, figures)
            return
        page = measure_page(door, work_dir, args.runs)

        def line(name):
            t = page[name]
            return f"{t['median']:.2f} ms median (min {t['min']:.2f}, max {t['max']:.2f})"

        print(f"page to the caller, {page['bytes']} bytes, {args.runs} runs each, in turns:")
        print(f"  kestrel:                        {line('door')}, first byte at {page['first_byte']['median']:.2f} ms")
        print(f"  cat of the same bytes:          {line('cat')}")
        print(f"  byte_cat, one write per byte:   {line('byte_cat')}")
        print(f"  ratio kestrel/cat: {page['ratio']:.2f}  (goal: within {PAGE_RATIO_GOAL:g}; one write per byte "
              f"alone: {page['floor_ratio']:.2f})")
        start_up = page["kestrel_start"]["median"] - page["cat_start"]["median"]
        print(f"  start-up alone: kestrel --version {line('kestrel_start')}")
        print(f"                  cat /dev/null     {line('cat_start')}")
        print(f"  kestrel starts {start_up:.2f} ms slower than cat; its page comes "
              f"{page['door']['median'] - page['cat']['median']:.2f} ms after cat's")
        figures["page_ratio"] = page["ratio"]

        calls = measure_syscalls(door, work_dir)
        top = sorted(calls["calls"].items(), key=lambda item: -item[1])[:6]
        print(f"system calls (strace): the page reaches the line in {calls['page_writes']} write(s)  "
              f"(goal: at most {PAGE_WRITES_GOAL}); {calls['total']} in the whole run "
              f"({', '.join(f'{name} {count}' for name, count in top)})")
        figures.update(page_writes=calls["page_writes"], system_calls=calls["total"])

        figures.update(wait_wakeups_per_s=0.0, wait_percent=0.0)
        for kind in LINE_KINDS:
            wait = measure_wait(door, args.wait_seconds, kind)
            figures["wait_wakeups_per_s"] = max(figures["wait_wakeups_per_s"], wait["wakeups_per_s"])
            figures["wait_percent"] = max(figures["wait_percent"], wait["percent"])
            print(f"waiting for a key on {kind}: {wait['cpu_ms']:.2f} ms of processor in {wait['seconds']:.2f} s = "
                  f"{wait['percent']:.4f}% of one processor, {wait['wakeups_per_s']:.1f} wake-ups/s  "
                  f"(goal: under {WAIT_PERCENT_GOAL:g}%, at most {WAKEUPS_GOAL}/s)")
            if kind == LINE_KINDS[0]:
                print(f"  meanwhile a process waking every {OLD_WAIT_PASS_MS} ms, as the wait once did: "
                      f"{wait['floor_percent']:.3f}%")

        memory = measure_memory(door, work_dir)
        print(f"peak resident memory of a run: {memory['peak_kb']} KB = {memory['peak_kb'] / 1024:.2f} MB  "
              f"(goal: at most {MEMORY_GOAL_MB} MB)")
        figures["rss_mb"] = memory["peak_kb"] / 1024

        print_text_file_figures(door, work_dir, figures)

        counts = measure_instructions(door, work_dir)
        per_byte = counts["output"] / counts["output_bytes"]
        print(f"instructions per page run (callgrind): {counts['total']:,} in all, "
              f"{counts['main']:,} inside main; {counts['output']:,} in the output path (remote_send) for the "
              f"{counts['output_bytes']:,} bytes the caller received = {per_byte:.1f} a byte")
        figures.update(instructions=counts["total"], output_instructions_per_byte=per_byte)

        hang_up = measure_hang_up(door)
        beyond = hang_up["door"] - hang_up["cat"]
        print(f"hang-up at the key prompt to the exit: {hang_up['door']:.2f} ms median of {HANG_UP_RUNS}; "
              f"cat reading a pty {hang_up['cat']:.2f} ms; the door's own {beyond:.2f} ms")
        figures["hang_up_to_exit_ms"] = beyond

        size_kb = stripped_kb(door, work_dir)
        print(f"kestrel stripped: {size_kb:,.0f} KB")
        figures["stripped_kb"] = size_kb


if __name__ == "__main__":
    main()
