#!/usr/bin/env python3
"""launcher.exe and hushbox.exe under Wine beside minimal programs of our own (bench/wine/*.cpp), side
by side in one run:

- the processor time that the closing key wait costs over 10 s, as a share of one core: the program's
  own process, the prefix's wineserver and the console's conhost, each from utime + stime of
  /proc/PID/stat, against waitblock (one blocking ReadConsoleInputA, the floor) and waitpoll (Sleep
  1 ms, then one PeekConsoleInputA: the loop that a wait on the console input handle replaces);
- the key latency of that wait: from a key written into the console input (WriteConsoleInputA, by
  timerun, a second after the start) to the end of the process, against the same two;
- the whole time of a minimal run (a two-line script, one key queued before the start), timed inside
  Wine by timerun, against firstcalls, which makes the same system calls in the same order and
  nothing else (the floor; the companion mplayer.exe lies beside it as beside launcher, so both
  start it), with the time of each of its steps and both programs' system calls counted (strace);
  and against waitblock with the same key, with what the DLLs that the programs import cost
  (waitblock linked to them);
- an intro of a 200 KB script at calibration 0 (an "s" queued, so no closing wait) against
  `cmd /c type` of the same file in the same console, and over the script's first 5 KB the system
  calls per piece (strace) against cellprint, which makes the same console calls and nothing else.

Each program runs in a tmux pane of its own (80 x 25), started by `wine` itself: no harness process
polls beside it. Prints benchmark rows "| name | figure | target | verdict |". Run by bench/wine.sh,
which builds the minimal programs first; run directly, it re-runs itself through tests/e2e/run-suite.
ORV_BENCH_WINE_BUILD names the folder of the minimal programs (default build/bench-wine),
ORV_WINDOWS_BUILD the programs' build (default build/windows), ORV_BENCH_WINE_PARTS the parts to run
(default "whole,wait,latency,intro")."""

import os
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import e2elib  # noqa: E402

MINIMAL = os.environ.get("ORV_BENCH_WINE_BUILD", os.path.join(REPO, "build", "bench-wine"))
WAIT_SECONDS = 10.0
WAIT_TURNS = 5
SETTLE_SECONDS = 0.3
WAIT_TARGET_POINTS = 0.5  # the three processes together, above the floor's
LATENCY_TARGET_MS = 5.0  # above the floor's
LATENCY_ROUNDS = 15
KEY_DELAY_MS = 1000
RUN_TARGET = 1.3
FLOOR_TARGET = 1.1
RUN_ROUNDS = 15
FLOOR_BYTES = 5 * 1000
INTRO_BYTES = 200 * 1000
TICKS = os.sysconf("SC_CLK_TCK")
KEY_X = "120,45"  # character and scan code of x
KEY_S = "115,31"
TWO_LINES = e2elib.intro_script(0, 0, [])
# Some of the three parts only (a comma-separated list), for a quicker look at one of them.
PARTS = os.environ.get("ORV_BENCH_WINE_PARTS", "whole,wait,latency,intro").split(",")


def say(text):
    print(f"wine_bench: {text}", file=sys.stderr)


def row(name, figure, target="-", verdict="-"):
    print(f"| {name} | {figure} | {target} | {verdict} |", flush=True)


def minimal(name):
    path = os.path.join(MINIMAL, name + ".exe")
    if not os.path.exists(path):
        raise e2elib.E2EFailure(f"{path} is missing: bench/wine.sh builds it")
    return path


# ---- Processes and their processor time.


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command name: [0] is the state, [2] the process group,
    [11] utime and [12] stime in clock ticks, the whole process's (all its threads)."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()


def cpu_seconds(pid):
    fields = stat_fields(pid)
    return (int(fields[11]) + int(fields[12])) / TICKS


def processes():
    """(pid, command name, process group) of every process we may read."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as f:
                comm = f.read().strip()
            found.append((int(entry), comm, int(stat_fields(entry)[2])))
        except (OSError, IndexError, ValueError):
            pass
    return found


def wineserver():
    """The wineserver of our own prefix (other prefixes' servers may run beside it)."""
    wanted = b"WINEPREFIX=" + os.environ["WINEPREFIX"].encode() + b"\0"
    servers = []
    for pid, comm, _ in processes():
        if not comm.startswith("wineserver"):
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if wanted in f.read():
                    servers.append(pid)
        except OSError:
            pass
    if len(servers) != 1:
        raise e2elib.E2EFailure(f"expected one wineserver of {os.environ['WINEPREFIX']}, found {servers}")
    return servers[0]


# ---- A program in a console of its own.


class Console:
    """`wine ARGS` in a new tmux pane (80 x 25, the console's screen buffer) in the folder cwd, under
    the command `wrapper` if one is given. The pane's shell leads a process group that holds the
    program's process and its conhost."""

    def __init__(self, name, cwd, args, wrapper=()):
        self.name = name
        self.session = f"bench{name}{os.getpid()}"
        self.tmux = ["tmux", "-L", os.environ["ORV_TMUX_SOCKET"]]
        self.status = os.path.join(cwd, name + ".status")
        if os.path.exists(self.status):
            os.remove(self.status)
        log = os.path.join(cwd, name + ".wine.log")
        variables = [f"{k}={os.environ[k]}" for k in ("DISPLAY", "WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES")
                     if k in os.environ]
        parts = ["env"] + variables + list(wrapper) + ["wine"] + list(args)
        command = " ".join(shlex.quote(part) for part in parts)
        shell = f"{command} 2>{shlex.quote(log)}; echo $? >{shlex.quote(self.status)}; exec sleep 86400"
        self._tmux("new-session", "-d", "-s", self.session, "-x", "80", "-y", "25", "-c", cwd, shell)
        self.group = int(self._tmux("display-message", "-p", "-t", self.session, "#{pane_pid}").strip())

    def _tmux(self, *args):
        try:
            result = subprocess.run(self.tmux + list(args), capture_output=True, timeout=15)
        except subprocess.TimeoutExpired:
            raise e2elib.E2EFailure(f"tmux {args[0]} did not answer within 15 s")
        if result.returncode != 0:
            raise e2elib.E2EFailure(f"tmux {args[0]} failed: {result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode("latin-1")

    def process(self, comm):
        """The pid of this console's process of that name, or None."""
        for pid, name, group in processes():
            if group == self.group and name == comm[:15]:
                return pid
        return None

    def exit_status(self):
        try:
            with open(self.status) as f:
                text = f.read().strip()
            return int(text) if text else None
        except (OSError, ValueError):
            return None

    def send_key(self, key):
        self._tmux("send-keys", "-t", self.session, key)

    def wait_exit(self, timeout):
        e2elib.wait_until(lambda: self.exit_status() is not None, timeout, f"{self.name} to end")
        return self.exit_status()

    def close(self):
        subprocess.run(self.tmux + ["kill-session", "-t", self.session], capture_output=True, timeout=15)


# ---- The closing key wait.


class Waiter:
    """A program in a console of its own, brought to its key wait and then stopped (SIGSTOP) until its
    turn to be measured comes."""

    def __init__(self, label, exe, ready=None):
        self.label, self.ready = label, ready
        self.scratch = e2elib.Scratch(f"bench-wait-{label}")
        e2elib.write_bytes(self.scratch.path("match.tmp"), TWO_LINES)
        self.comm = os.path.basename(exe)
        self.console = Console(f"wait{label}", self.scratch.work, [exe])
        self.pid = self.conhost = None
        self.used = [0.0, 0.0, 0.0]  # processor seconds of the process, the wineserver, the conhost
        self.seconds = 0.0

    def reach_wait(self):
        self.pid = e2elib.wait_until(lambda: self.console.process(self.comm), 20,
                                     f"the process {self.comm} of {self.label}")
        self.conhost = e2elib.wait_until(lambda: self.console.process("conhost.exe"), 20,
                                         f"the conhost of {self.label}")
        if self.ready:
            e2elib.wait_until(lambda: self.ready(self.scratch), 20, f"{self.label} to reach its key wait")

    def stop(self):
        os.kill(self.pid, signal.SIGSTOP)

    def go_on(self):
        os.kill(self.pid, signal.SIGCONT)

    def measure(self, server, seconds):
        """Lets the program wait on its own for a moment, then adds the next `seconds` to its figures."""
        self.go_on()
        time.sleep(SETTLE_SECONDS)
        pids = (self.pid, server, self.conhost)
        start = time.monotonic()
        before = [cpu_seconds(p) for p in pids]
        time.sleep(seconds)
        after = [cpu_seconds(p) for p in pids]
        self.seconds += time.monotonic() - start
        self.stop()
        self.used = [u + b - a for u, a, b in zip(self.used, before, after)]

    def shares(self):
        return [u / self.seconds for u in self.used]

    def end(self):
        if self.console.exit_status() is not None:
            raise e2elib.E2EFailure(f"{self.label} ended during its key wait with {self.console.exit_status()}")
        self.console.send_key("x")
        status = self.console.wait_exit(20)
        if status != 0:
            raise e2elib.E2EFailure(f"{self.label} ended with {status} after its key")

    def close(self):
        if self.pid:
            try:
                self.go_on()
            except ProcessLookupError:
                pass
        self.console.close()


def script_rewritten(scratch):
    try:
        return e2elib.read_bytes(scratch.path("match.tmp")) != TWO_LINES
    except OSError:
        return False


def percent(share):
    return f"{100 * share:.2f}%"


def ratio(value, base):
    return value / base if base > 0 else float("inf")


def bench_wait():
    what = {
        "waitblock": "the floor, blocking ReadConsoleInputA",
        "waitpoll": "the described loop, Sleep 1 ms then PeekConsoleInputA",
        "launcher": "launcher, empty tail, two-line script",
        "hushbox": "hushbox, empty tail, two-line script",
    }
    waiters = [Waiter("waitblock", minimal("waitblock")), Waiter("waitpoll", minimal("waitpoll")),
               Waiter("launcher", e2elib.program("launcher"), script_rewritten),
               Waiter("hushbox", e2elib.program("hushbox"), script_rewritten)]
    try:
        for waiter in waiters:
            waiter.reach_wait()
        time.sleep(1.0)  # start-up work done, nothing but the waits left
        for waiter in waiters:
            waiter.stop()
        server = wineserver()
        # One program waits at a time, in turns, so that the wineserver's time is that program's and a
        # drift of the machine's load falls on all of them alike.
        for turn in range(WAIT_TURNS):
            for waiter in (waiters if turn % 2 == 0 else waiters[::-1]):
                waiter.measure(server, WAIT_SECONDS / WAIT_TURNS)
        for waiter in waiters:
            waiter.go_on()
        for waiter in waiters:
            waiter.end()
    finally:
        for waiter in waiters:
            waiter.close()
    shares = {waiter.label: waiter.shares() for waiter in waiters}
    for label, values in shares.items():
        row(f"key wait over {WAIT_SECONDS:g} s ({WAIT_TURNS} turns of {WAIT_SECONDS / WAIT_TURNS:g} s), share of one "
            f"core (process / wineserver / conhost): {what[label]}", " / ".join(percent(v) for v in values))
    floor, loop = sum(shares["waitblock"]), sum(shares["waitpoll"])
    for label in ("launcher", "hushbox"):
        total = sum(shares[label])
        above = 100 * (total - floor)
        row(f"key wait: {label}, the three together against the floor (waitblock) and the loop (waitpoll)",
            f"{percent(total)} against {percent(floor)} ({above:+.2f} points, {ratio(total, floor):.2f}x) and "
            f"{percent(loop)} ({ratio(total, loop):.2f}x)", f"<= +{WAIT_TARGET_POINTS} points",
            "met" if above <= WAIT_TARGET_POINTS else "missed")


def bench_key_latency():
    scratch = e2elib.Scratch("bench-key-latency")
    script = scratch.path("two-lines.txt")
    e2elib.write_bytes(script, TWO_LINES)
    key = f"{KEY_X}@{KEY_DELAY_MS}"
    cases = [
        ("waitblock", key, None, quoted(minimal("waitblock"))),
        ("waitpoll", key, None, quoted(minimal("waitpoll"))),
        ("launcher", key, script, quoted(e2elib.program("launcher"))),
        ("hushbox", key, script, quoted(e2elib.program("hushbox"))),
    ]
    times = timed_runs("latency", scratch, cases, LATENCY_ROUNDS, 300)
    median = {name: 1000 * statistics.median(values) for name, values in times.items()}
    row(f"key wait: latency from a key written into the console {KEY_DELAY_MS} ms after the start to the end of "
        f"the process, median of {LATENCY_ROUNDS}: the floor (waitblock) / the loop (waitpoll)",
        f"{median['waitblock']:.1f} ms / {median['waitpoll']:.1f} ms")
    for label in ("launcher", "hushbox"):
        above = median[label] - median["waitblock"]
        row(f"key wait: latency of {label} against the floor", f"{median[label]:.1f} ms against "
            f"{median['waitblock']:.1f} ms ({above:+.1f} ms, {ratio(median[label], median['waitblock']):.2f}x)",
            f"<= +{LATENCY_TARGET_MS:g} ms", "met" if above <= LATENCY_TARGET_MS else "missed")


# ---- Whole runs, timed inside Wine.


def timed_runs(label, scratch, cases, rounds, limit, warmup=True):
    """Runs timerun over cases [(name, key, source, command line)] in one console in scratch.work; a
    source is copied over match.tmp before each run. With warmup, a first round is not counted (the
    prefix's own processes settle). Gives {name: [seconds]}; limit bounds the whole job."""
    job = scratch.path(f"{label}.job")
    out = scratch.path(f"{label}.out")
    lines = [f"rounds {rounds + (1 if warmup else 0)}", f"limit {int(limit * 1000)}"]
    for name, key, source, command in cases:
        target = e2elib.winpath(scratch.path("match.tmp")) if source else ""
        lines.append("|".join([name, key, e2elib.winpath(source) if source else "", target,
                               e2elib.winpath(scratch.work), command]))
    e2elib.write_bytes(job, ("\r\n".join(lines) + "\r\n").encode("latin-1"))
    if os.path.exists(out):
        os.remove(out)
    console = Console(label, scratch.work, [minimal("timerun"), e2elib.winpath(job), e2elib.winpath(out)])

    def finished():
        try:
            return e2elib.read_bytes(out).endswith(b"done\n")
        except OSError:
            return False

    try:
        e2elib.wait_until(finished, limit, f"timerun to finish {label}", interval=0.5)
        console.wait_exit(20)
    finally:
        console.close()
    times = {name: [] for name, _, _, _ in cases}
    seen = {name: 0 for name in times}
    for line in e2elib.read_bytes(out).decode("latin-1").splitlines()[:-1]:
        name, seconds, code = line.split()
        seen[name] += 1
        if seconds in ("timeout", "early", "start-failed", "copy-failed") or code != "0":
            raise e2elib.E2EFailure(f"{label}: a run of {name} ended with {seconds} {code}")
        if seen[name] > 1 or not warmup:
            times[name].append(float(seconds))
    for name, values in times.items():
        say(f"{label}: {name}: " + " ".join(f"{1000 * v:.0f}" for v in values) + " ms")
    return times


def first_calls(path, warmup=True):
    """firstcalls' lines as {mode: {step: median milliseconds}}, without each mode's first line."""
    steps = {}
    for line in e2elib.read_bytes(path).decode("latin-1").splitlines():
        mode, *laps = line.split()
        runs = steps.setdefault(mode, [])
        runs.append({step: float(ms) for step, ms in (lap.split("=") for lap in laps)})
    return {mode: {step: statistics.median(run[step] for run in runs[1 if warmup else 0:])
                   for step in runs[0]} for mode, runs in steps.items()}


def quoted(path):
    return '"' + e2elib.winpath(path) + '"'


def bench_whole_run():
    scratch = e2elib.Scratch("bench-whole-run")
    script = scratch.path("two-lines.txt")
    e2elib.write_bytes(script, TWO_LINES)
    e2elib.write_tone(scratch.path("tone.wav"), seconds=0.1)
    steps = scratch.path("firstcalls.txt")
    # launcher finds the companion beside it and starts it; the floor must start it too.
    shutil.copyfile(e2elib.program("mplayer"), os.path.join(MINIMAL, "mplayer.exe"))
    firstcalls = quoted(minimal("firstcalls"))
    cases = [
        ("minimal", KEY_X, None, quoted(minimal("waitblock"))),
        ("launcher", KEY_X, script, quoted(e2elib.program("launcher"))),
        ("hushbox", KEY_X, script, quoted(e2elib.program("hushbox"))),
        ("floor-launcher", KEY_X, script, firstcalls + " - launcher"),
        ("floor-hushbox", KEY_X, script, firstcalls + " - hushbox"),
        ("minimal-imports", KEY_X, None, quoted(minimal("waitblock-imports"))),
        ("launcher-wav", KEY_X, script, quoted(e2elib.program("launcher")) + " tone.wav"),
        ("hushbox-wav", KEY_X, script, quoted(e2elib.program("hushbox")) + " tone.wav"),
        ("steps-launcher", KEY_X, script, firstcalls + " " + quoted(steps) + " launcher"),
        ("steps-hushbox", KEY_X, script, firstcalls + " " + quoted(steps) + " hushbox"),
    ]
    times = timed_runs("whole", scratch, cases, RUN_ROUNDS, 300)
    median = {name: statistics.median(values) for name, values in times.items()}
    laps = first_calls(steps)
    for name in ("launcher", "hushbox"):
        floor = median["floor-" + name]
        r = ratio(median[name], floor)
        row(f"whole run under Wine, median of {RUN_ROUNDS}: {name}, empty tail, two-line script, one key queued; "
            "against firstcalls, the same system calls in the same order and nothing else",
            f"{r:.2f}x ({1000 * median[name]:.0f} ms against {1000 * floor:.0f} ms)", f"<= {FLOOR_TARGET}x",
            "met" if r <= FLOOR_TARGET else "missed")
        row(f"whole run: where firstcalls' {1000 * floor:.0f} ms go for {name}, ms (median of {RUN_ROUNDS}; the "
            "rest is starting and ending the process)",
            "; ".join(f"{step} {ms:.1f}" for step, ms in laps[name].items()))
    base = median["minimal"]
    row(f"whole run under Wine, median of {RUN_ROUNDS}: minimal console program (waitblock, one key queued)",
        f"{1000 * base:.0f} ms")
    for name, what in (("launcher", "launcher, empty tail, two-line script, one key queued"),
                       ("hushbox", "hushbox, empty tail, two-line script, one key queued")):
        r = ratio(median[name], base)
        row(f"whole run: {what}; against the minimal program", f"{r:.2f}x ({1000 * median[name]:.0f} ms)",
            f"<= {RUN_TARGET}x", "met" if r <= RUN_TARGET else "missed")
    for name, what in (("minimal-imports", "waitblock importing the programs' DLLs (user32, winmm), unused"),
                       ("launcher-wav", "launcher with a 0.1 s .wav tail"),
                       ("hushbox-wav", "hushbox with a 0.1 s .wav tail")):
        row(f"whole run: {what}; against the minimal program",
            f"{ratio(median[name], base):.2f}x ({1000 * median[name]:.0f} ms)")
    row("whole run: what loading user32 and winmm costs the minimal program, ms",
        f"{1000 * (median['minimal-imports'] - base):.0f}")

    # The timed runs swing by tens of milliseconds from run to run; the work is counted too, as for the intro.
    if not shutil.which("strace"):
        return
    for name in ("launcher", "hushbox"):
        program = system_calls(f"calls-{name}", scratch, [e2elib.program(name)], TWO_LINES, "x")
        floor = system_calls(f"calls-floor-{name}", scratch, [minimal("firstcalls"), "-", name], TWO_LINES, "x")
        row(f"whole run: {name}'s system calls (its own and its conhost's, strace -f -c, one run) against "
            "firstcalls'", f"{ratio(program, floor):.2f}x ({program} against {floor})")


# ---- A 200 KB intro against cmd /c type.


def prose(size):
    """Lines of 40 to 79 characters of words of 1 to 10 letters, blanks and now and then a hyphen."""
    seed = 2024
    lines, total = [], 0

    def nxt(n):
        nonlocal seed
        seed = (seed * 1103515245 + 12345) % 2**32
        return (seed >> 16) % n

    while total < size:
        width = 40 + nxt(40)
        line = ""
        while True:
            word = "".join(chr(97 + nxt(26)) for _ in range(1 + nxt(10)))
            if line and len(line) + 1 + len(word) > width:
                break
            line += ("-" if nxt(12) == 0 else " ") + word if line else word
        lines.append(line)
        total += len(line) + 2
    return lines


def bench_intro():
    scratch = e2elib.Scratch("bench-intro")
    lines = prose(INTRO_BYTES)
    script = scratch.path("script.txt")
    e2elib.write_bytes(script, e2elib.intro_script(1, 0, lines))
    size = os.path.getsize(script)
    pieces = sum(line.count(" ") + line.count("-") + 1 for line in lines)
    cases = [
        ("type", "", None, "cmd /c type script.txt"),
        ("launcher", KEY_S, script, quoted(e2elib.program("launcher"))),
    ]
    # One run: each console call costs Wine a few tenths of a millisecond here (the wineserver and the
    # console's conhost wake up for each), so an intro of this size takes a minute or more.
    times = timed_runs("intro", scratch, cases, 1, 900, warmup=False)
    if e2elib.read_bytes(scratch.path("match.tmp")) == e2elib.read_bytes(script):
        raise e2elib.E2EFailure("launcher left the 200 KB script as it was")
    launcher, typed = times["launcher"][0], times["type"][0]
    row(f"RunIntro under Wine, {size // 1000} KB script ({pieces} pieces), calibration 0, \"s\" queued: launcher's "
        "whole run against cmd /c type of the file, one run",
        f"{ratio(launcher, typed):.1f}x ({launcher:.1f} s against {typed:.2f} s)")

    # Where that time goes: the same console calls made by a program that does nothing else. Their time
    # swings from run to run with the machine's load, so the work is counted instead: the system calls
    # of each program and its console, over the script's first lines and over an empty script.
    head, total = [], 0
    for line in lines:
        if total >= FLOOR_BYTES:
            break
        head.append(line)
        total += len(line) + 2
    head_pieces = sum(line.count(" ") + line.count("-") + 1 for line in head)
    name = f"RunIntro under Wine, the script's first {FLOOR_BYTES // 1000} KB ({head_pieces} pieces): launcher's " \
        "system calls a piece (its own and its conhost's, strace -f -c) against cellprint's, our minimal program " \
        "making the same console calls per piece and per line"
    if not shutil.which("strace"):
        row(name, "strace is not installed")
        return
    short = e2elib.intro_script(1, 0, head)
    e2elib.write_bytes(scratch.path("head.txt"), short)
    e2elib.write_bytes(scratch.path("empty.txt"), TWO_LINES)
    cellprint, launcher = [minimal("cellprint")], [e2elib.program("launcher")]
    per_piece = {
        "cellprint": (system_calls("cellprint-head", scratch, cellprint + ["head.txt"], TWO_LINES) -
                      system_calls("cellprint-empty", scratch, cellprint + ["empty.txt"], TWO_LINES)) / head_pieces,
        "launcher": (system_calls("launcher-head", scratch, launcher, short, "s") -
                     system_calls("launcher-empty", scratch, launcher, TWO_LINES, "x")) / head_pieces,
    }
    row(name, f"{ratio(per_piece['launcher'], per_piece['cellprint']):.2f}x ({per_piece['launcher']:.1f} against "
        f"{per_piece['cellprint']:.1f})")

    # The same lines as a UTF-8 script: a letter of two bytes in each longer word, so the file is
    # decided UTF-8 (one more look through it) and goes to the console as wide cells.
    utf8 = b"".join(line.encode("utf-8") + b"\r\n" for line in ["1", "0"] + [accented(line) for line in head])
    per_piece["utf8"] = (system_calls("launcher-utf8", scratch, launcher, utf8, "s") -
                         system_calls("launcher-empty", scratch, launcher, TWO_LINES, "x")) / head_pieces
    oem, decoded = (ratio(per_piece[k], per_piece["cellprint"]) for k in ("launcher", "utf8"))
    target = 1.15
    row(f"RunIntro under Wine, the same {FLOOR_BYTES // 1000} KB as a UTF-8 script: launcher's system calls a "
        "piece against cellprint's, beside the OEM script's figure above",
        f"{ratio(decoded, oem):.2f}x the OEM figure ({decoded:.2f}x against {oem:.2f}x; {per_piece['utf8']:.1f} "
        f"calls a piece)", f"<= {target:.2f}x", "met" if ratio(decoded, oem) <= target else "missed")


def accented(line):
    """The line with the second letter of every word of four or more letters made a two-byte one."""
    words = line.replace("-", " - ").split(" ")
    out = [w[0] + "\u00e9" + w[2:] if len(w) >= 4 else w for w in words]
    return " ".join(out).replace(" - ", "-")


def system_calls(label, scratch, args, script, key=None):
    """The system calls of `wine ARGS` and of the conhost that it starts for its console, counted by
    strace, over one run in a folder whose match.tmp holds script; key is typed a second after the
    start. The prefix's own processes must be running already, or strace would follow them too."""
    e2elib.write_bytes(scratch.path("match.tmp"), script)
    out = scratch.path(label + ".strace")
    console = Console(label, scratch.work, args, wrapper=["strace", "-f", "-c", "-o", out])
    try:
        if key:
            time.sleep(1.0)
            console.send_key(key)
        status = console.wait_exit(600)
    finally:
        console.close()
    if status != 0:
        raise e2elib.E2EFailure(f"{label} ended with {status} under strace")
    # The summary's last line: "100.00 SECONDS USECS/CALL CALLS [ERRORS] total".
    return int(e2elib.read_bytes(out).decode("latin-1").strip().splitlines()[-1].split()[3])


def main():
    if os.environ.get("ORV_E2E_SUITE") != "1":
        os.execv(e2elib.RUN_SUITE, [e2elib.RUN_SUITE, sys.executable] + sys.argv)
    try:
        # The whole runs come first: their uncounted first round lets the prefix's own processes settle
        # before the processor time is measured.
        for part, run in (("whole", bench_whole_run), ("wait", bench_wait), ("latency", bench_key_latency),
                          ("intro", bench_intro)):
            if part in PARTS:
                run()
    except e2elib.E2EFailure as failure:
        say(str(failure))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
