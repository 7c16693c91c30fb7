"""Shared pieces of the end-to-end tests: paths, scratch folders, programs in tmux panes, the
Wine-side tools (runexe, testplayer, winlist, probe) and checks that wait for the product still to
land. Every wait here is bounded and says what it waited for when it runs out."""

import importlib.util
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("ORV_WINDOWS_BUILD", os.path.join(REPO, "build", "windows"))
BIN = os.path.join(BUILD, "bin")
TOOLS = os.path.join(BUILD, "e2e-tools")
RUN_SUITE = os.path.join(HERE, "run-suite")


def _work_root():
    root = os.environ.get("ORV_E2E_WORK") or os.path.join(BUILD, "e2e-work")
    # A program path from the settings file is started unquoted, so the folders of our players
    # must hold no blank; a clone under such a folder works in the temporary folder instead.
    if " " in root:
        root = os.path.join(tempfile.gettempdir(), "orv-e2e-work")
    return root


WORK = _work_root()

# Console input records as runexe takes them: (character code, scan code, control key state).
LEFT_CTRL_PRESSED = 0x0008
SHIFT_PRESSED = 0x0010
KEY_S = (ord("s"), 0x1F, 0)
KEY_CAPITAL_S = (ord("S"), 0x1F, SHIFT_PRESSED)
KEY_ENTER = (13, 0x1C, 0)
KEY_X = (ord("x"), 0x2D, 0)
KEY_CTRL_C = (3, 0x2E, LEFT_CTRL_PRESSED)
KEY_F1 = (0, 0x3B, 0)


class E2EFailure(AssertionError):
    pass


def main():
    """Entry of every test file: runs under run-suite (re-running itself through it if need be)."""
    if os.environ.get("ORV_E2E_SUITE") != "1":
        os.execv(RUN_SUITE, [RUN_SUITE, sys.executable] + sys.argv)
    unittest.main(verbosity=2)


def wait_until(predicate, timeout, what, interval=0.1):
    """Polls predicate until it gives a true value, which it returns; fails naming `what` (a text,
    or a function that gives one, for a message that shows the state at the time of failure)."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            what = what() if callable(what) else what
            raise E2EFailure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def case_name(test, part=None):
    """A short name for the folders and sessions of one test case (and one part of it)."""
    name = test.id().split(".")[-1]
    return name if part is None else f"{name}.{part}"


def winpath(path):
    """The Windows name of a Linux path, through Wine's drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def tool(name):
    path = os.path.join(TOOLS, name + ".exe")
    if not os.path.exists(path):
        raise E2EFailure(f"{path} is missing: build the windows preset first")
    return path


def program(name):
    """One of the product's programs: launcher, hushbox, introkit, mplayer."""
    path = os.path.join(BIN, name + ".exe")
    if not os.path.exists(path):
        raise E2EFailure(f"{path} is missing: build the windows preset first")
    return path


# The value of the manifest's activeCodePage in a program's bytes, and one of the same length that
# no Windows and no Wine knows, so that they ignore it as Windows 10 before 1903 ignores the element.
MANIFEST_UTF8 = b">UTF-8</activeCodePage>"
MANIFEST_IGNORED = b">UTF-0</activeCodePage>"


def without_manifest(path):
    """Switches off the UTF-8 manifest of the program at path, in place: its process then runs in
    the ANSI code page of the locale."""
    data = read_bytes(path)
    if data.count(MANIFEST_UTF8) != 1:
        raise E2EFailure(f"{path} holds {data.count(MANIFEST_UTF8)} UTF-8 manifest values, not one")
    write_bytes(path, data.replace(MANIFEST_UTF8, MANIFEST_IGNORED))


def program_copy(scratch, name, manifest=True):
    """A copy of one of the product's programs (or of the companion "mplayer") in the scratch
    tree's program folder, so that the test decides what lies beside it: a bare "mplayer" is
    looked for in the starter's own folder first. Without manifest, its UTF-8 manifest is switched
    off; every copy of a scratch tree is made one way."""
    path = os.path.join(scratch.programs, name + ".exe")
    if not os.path.exists(path):
        os.makedirs(scratch.programs, exist_ok=True)
        shutil.copyfile(program(name), path)
        if not manifest:
            without_manifest(path)
    return path


def run_wine(args, timeout=30, env=None, cwd=None):
    """Runs a Wine program to its end, bounded; returns the CompletedProcess."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    try:
        return subprocess.run(["wine"] + list(args), capture_output=True, timeout=timeout, env=full_env,
                              cwd=cwd)
    except subprocess.TimeoutExpired:
        raise E2EFailure(f"wine {' '.join(args)} did not end within {timeout} s")


def list_windows():
    """Every top-level window as (handle, visible, foreground, pid, title), in EnumWindows order."""
    try:
        result = run_wine([tool("winlist")])
    except E2EFailure:
        # Once, on a loaded machine, a winlist started beside a new console window stalled for
        # its whole time limit; a second one is asked before the test fails.
        result = run_wine([tool("winlist")])
    windows = []
    for line in result.stdout.decode("latin-1").splitlines():
        parts = line.split(" ", 4)
        if len(parts) >= 4:
            title = parts[4] if len(parts) > 4 else ""
            windows.append((parts[0], parts[1] == "1", parts[2] == "1", int(parts[3]), title))
    return windows


def kill_windows_processes(pids, image=None):
    """Ends the Windows processes; with `image` (a program's file name), only those whose program
    is still that one, since Wine gives an ended process's pid to the next one at once."""
    pids = [f"{p}:{image}" if image else str(p) for p in pids if p]
    if pids:
        run_wine([tool("winlist"), "kill"] + pids)


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# The DLLs a program of ours may import: the system's own, linked statically against nothing else.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "winmm.dll", "msvcrt.dll"}


def pe_headers(exe):
    """What `objdump -p` says of a Windows program: its headers and import table."""
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    if objdump is None:
        raise E2EFailure("x86_64-w64-mingw32-objdump is missing (it comes with the mingw-w64 build)")
    return subprocess.run([objdump, "-p", exe], capture_output=True, timeout=30, check=True).stdout.decode()


# Imports through which a program could start another one.
PROGRAM_STARTERS = re.compile(r"^(WinExec|CreateProcess\w*|ShellExecute\w*|LoadModule|_?w?system|_w?popen|"
                              r"_w?spawn\w*|_w?exec\w*)$")


def imported_functions(exe):
    """The names of the functions that a Windows program imports, from its import table."""
    return re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\w+)$", pe_headers(exe), re.MULTILINE)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def log_lines(path):
    """The lines of a tool's log, none while it does not exist."""
    try:
        return read_bytes(path).decode("latin-1").split("\n")
    except OSError:
        return []


def introkit_unwrapped(text):
    """introkit's lines as they read before it broke them to fit the console: each continuation row
    is indented (by two blanks in a report, to the help column in the help)."""
    return re.sub(r"\r\n +", " ", text)


def intro_script(pace, calibration, lines):
    """A match.tmp: pace line, calibration line, text lines, CR LF endings."""
    text = [str(pace), str(calibration)] + list(lines)
    return b"".join(line.encode("latin-1") + b"\r\n" for line in text)


RELEASE_NAME = "launcher-hushbox-test-win64"
RELEASE_PROGRAMS = ["hushbox.exe", "introkit.exe", "launcher.exe", "mplayer.exe"]


def pack_release(folder):
    """The zip that make dist packs, from this build's programs, written into folder; its path."""
    result = subprocess.run([sys.executable, os.path.join(REPO, "scripts", "pack-release"), folder,
                             "test", "315532800"] + [os.path.join(BIN, p) for p in RELEASE_PROGRAMS],
                            capture_output=True, timeout=60)
    if result.returncode != 0:
        raise E2EFailure(f"pack-release failed: {result.stderr.decode(errors='replace')}")
    return os.path.join(folder, RELEASE_NAME + ".zip")


def write_tone(path, seconds=1.0):
    """A sine tone made by the example's own generator, so no test depends on a sound file."""
    found = importlib.util.spec_from_file_location("make_tone", os.path.join(REPO, "example", "make-tone.py"))
    make_tone = importlib.util.module_from_spec(found)
    found.loader.exec_module(make_tone)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    make_tone.write_tone(path, seconds)


class Scratch:
    """A fresh folder tree for one test: <root>/top/work is the working folder, so that ..\\orv.cnf
    is <root>/top/orv.cnf; <root>/job holds runexe's files, <root>/players the test players,
    <root>/programs copies of the product's programs (see program_copy)."""

    def __init__(self, name):
        self.root = os.path.join(WORK, re.sub(r"[^A-Za-z0-9_.-]", "_", name))
        shutil.rmtree(self.root, ignore_errors=True)
        self.top = os.path.join(self.root, "top")
        self.work = os.path.join(self.top, "work")
        self.players = os.path.join(self.root, "players")
        self.programs = os.path.join(self.root, "programs")
        for folder in (self.work, self.players):
            os.makedirs(folder)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    @property
    def settings(self):
        return os.path.join(self.top, "orv.cnf")


# ---- Colours as the pane shows them.

_SGR = re.compile(r"\x1b\[([0-9;]*)m")
_OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[()][A-Za-z0-9]|.)")


def _ansi_to_console(index):
    """ANSI colour order (red is bit 0) to the console's (blue is bit 0)."""
    return ((index & 1) << 2) | (index & 2) | ((index & 4) >> 2)


def parse_cells(captured):
    """Rows of (character, console attribute) from `tmux capture-pane -e` text. Default colours
    count as the console's start colours, grey on black (attribute 0x07)."""
    rows = []
    fg, bg = 7, 0
    for line in captured.split("\n"):
        row = []
        pos = 0
        while pos < len(line):
            if line[pos] == "\x1b":
                m = _SGR.match(line, pos)
                if m:
                    codes = [int(c) if c else 0 for c in m.group(1).split(";")]
                    i = 0
                    while i < len(codes):
                        c = codes[i]
                        if c == 0:
                            fg, bg = 7, 0
                        elif 30 <= c <= 37:
                            fg = _ansi_to_console(c - 30)
                        elif 90 <= c <= 97:
                            fg = _ansi_to_console(c - 90) | 8
                        elif c == 39:
                            fg = 7
                        elif 40 <= c <= 47:
                            bg = _ansi_to_console(c - 40)
                        elif 100 <= c <= 107:
                            bg = _ansi_to_console(c - 100) | 8
                        elif c == 49:
                            bg = 0
                        elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                            n = codes[i + 2]
                            value = _ansi_to_console(n & 7) | (8 if 8 <= n < 16 else 0)
                            if c == 38:
                                fg = value
                            else:
                                bg = value
                            i += 2
                        i += 1
                    pos = m.end()
                    continue
                m = _OTHER_ESCAPE.match(line, pos)
                pos = m.end() if m else pos + 1
                continue
            row.append((line[pos], fg | (bg << 4)))
            pos += 1
        rows.append(row)
    return rows


# ---- A program started by runexe, in a tmux pane or in a console window of its own.


class Job:
    """runexe's files for one program: the command line (bytes, exactly as the program shall see
    it), the keys to inject, and its verdict. Pane and ConsoleWindow start runexe on them."""

    def __init__(self, name, command_line):
        self.job = os.path.join(WORK, re.sub(r"[^A-Za-z0-9_.-]", "_", name) + ".job")
        shutil.rmtree(self.job, ignore_errors=True)
        os.makedirs(self.job)
        write_bytes(os.path.join(self.job, "cmdline"), command_line)
        write_bytes(os.path.join(self.job, "keys"), b"")
        # Wine's own messages (ALSA finding no sound card, for one) would land on the console's
        # screen; they go to a file, and the console stays the program's.
        self.wine_log = os.path.join(self.job, "wine.stderr")
        self.runexe_status = os.path.join(self.job, "runexe.status")

    @staticmethod
    def wine_variables(env):
        variables = {k: os.environ[k] for k in ("DISPLAY", "WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES")
                     if k in os.environ}
        variables.update(env or {})
        return variables

    def send_key(self, key, kind="key"):
        """Appends one input event for runexe: kind "key" (press and release), "down" or "up"."""
        ch, scan, state = key
        self.send_event(f"{kind} {ch} {scan:#x} {state:#x}")

    def send_event(self, line):
        """Appends one line of runexe's key file as it stands ("mouse 3 4", "focus", ...)."""
        with open(os.path.join(self.job, "keys"), "a") as f:
            f.write(line + "\n")

    def keys_taken(self):
        try:
            return int(read_bytes(os.path.join(self.job, "keys.done")).strip() or 0)
        except (OSError, ValueError):
            return 0

    def pid(self):
        try:
            return int(read_bytes(os.path.join(self.job, "pid")).strip())
        except (OSError, ValueError):
            return None

    def exit_text(self):
        """runexe's verdict once the program has ended, else None."""
        try:
            return read_bytes(os.path.join(self.job, "exitcode")).decode().strip() or None
        except OSError:
            pass
        if os.path.exists(self.runexe_status):
            # runexe itself ended without its verdict; its exitcode file may be a moment behind.
            time.sleep(0.2)
            if not os.path.exists(os.path.join(self.job, "exitcode")):
                status = read_bytes(self.runexe_status).decode().strip()
                return f"runexe-died {status}"
            return self.exit_text()
        return None

    def exited(self):
        return self.exit_text() is not None

    def wait_exit(self, timeout=30):
        """The program's full 32-bit exit code; a timeout or a failed start is a named failure."""
        text = wait_until(self.exit_text, timeout, lambda: "the program to end" + self.state())
        if text == "timeout":
            raise E2EFailure("the program was still running when runexe's limit ran out" + self.state())
        if text.startswith("start-failed"):
            raise E2EFailure(f"runexe could not start the program: {text}")
        if text.startswith("runexe-died"):
            try:
                said = read_bytes(self.wine_log).decode("latin-1")[-2000:]
            except OSError:
                said = ""
            raise E2EFailure(f"runexe ended without an exit code (status {text.split()[-1]}); "
                             f"wine said:\n{said}")
        return int(text)

    def press_until_exit(self, key, timeout=30, every=2.0):
        """Presses key now and again until the program ends; returns its exit code."""
        deadline = time.monotonic() + timeout
        while not self.exited():
            if time.monotonic() >= deadline:
                raise E2EFailure(f"the program did not end within {timeout} s of key presses" + self.state())
            self.send_key(key)
            pause_end = min(deadline, time.monotonic() + every)
            while not self.exited() and time.monotonic() < pause_end:
                time.sleep(0.05)
        return self.wait_exit(1)

    def state(self):
        """What a failure message adds about the program's surroundings."""
        return ""


def run_tmux(tmux, *args):
    """One tmux command on the tests' own server, bounded; its output as text."""
    try:
        result = subprocess.run(list(tmux) + list(args), capture_output=True, timeout=15)
    except subprocess.TimeoutExpired:
        raise E2EFailure(f"tmux {args[0]} did not answer within 15 s")
    if result.returncode != 0:
        raise E2EFailure(f"tmux {args[0]} failed: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout.decode("latin-1")


class TmuxScreen:
    """The screen of a tmux pane of the suite's server (`self.tmux`, `self.session`): Wine's console
    in tty mode, whose screen buffer the pane is."""

    def _tmux(self, *args):
        return run_tmux(self.tmux, *args)

    def screen(self, escapes=False):
        """The pane's visible rows; with escapes, the colour sequences too."""
        args = ["capture-pane", "-p", "-t", self.session]
        if escapes:
            args.insert(2, "-e")
        text = self._tmux(*args)
        if not escapes:
            self.last_screen = text
        return text

    def rows(self):
        return [row.rstrip() for row in self.screen().split("\n")]

    def cells(self):
        return parse_cells(self.screen(escapes=True))

    def attributes_of(self, text):
        """The console attributes of the first occurrence of text on the screen; None if absent."""
        for row in self.cells():
            chars = "".join(c for c, _ in row)
            at = chars.find(text)
            if at >= 0:
                return [a for _, a in row[at:at + len(text)]]
        return None

    def wait_for_text(self, text, timeout=20):
        return wait_until(lambda: text in self.screen(), timeout,
                          lambda: f"{text!r} in the pane; it shows:\n{self.last_screen}")

    def wait_for_screen(self, predicate, timeout, what):
        """Waits until predicate(screen text) holds; the failure shows the last screen."""
        return wait_until(lambda: predicate(self.screen()), timeout,
                          lambda: f"{what}; the pane shows:\n{self.last_screen}")


class Pane(Job, TmuxScreen):
    """Starts the program through runexe in a new tmux pane of the suite's server, in the folder
    `cwd`. The pane is the console's screen buffer (Wine's console in tty mode)."""

    def __init__(self, name, cwd, command_line, width=80, height=25, limit_ms=90000, env=None):
        super().__init__(name, command_line)
        self.session = "p" + re.sub(r"[^A-Za-z0-9]", "", name)[-40:] + str(os.getpid())
        self.last_screen = ""
        socket = os.environ.get("ORV_TMUX_SOCKET")
        if not socket:
            raise E2EFailure("ORV_TMUX_SOCKET is not set: run the tests through tests/e2e/run-suite")
        self.tmux = ["tmux", "-L", socket]
        command = ["env"] + [f"{k}={v}" for k, v in self.wine_variables(env).items()]
        command += ["wine", tool("runexe"), winpath(self.job), str(limit_ms)]
        # The shell stays after runexe: were the pane's terminal to hang up, the players that
        # the program started would go with it, where on Windows they outlive it.
        shell = (" ".join(shlex.quote(c) for c in command) + " 2>" + shlex.quote(self.wine_log) +
                 "; echo $? >" + shlex.quote(self.runexe_status) + "; exec sleep 86400")
        self._tmux("new-session", "-d", "-s", self.session, "-x", str(width), "-y", str(height), "-c", cwd,
                   shell)

    def state(self):
        try:
            return "; the pane shows:\n" + self.screen()
        except E2EFailure:
            return ""

    def close(self):
        """Ends the program if it still runs, and the pane with whatever it started."""
        if not self.exited():
            kill_windows_processes([self.pid()])
        subprocess.run(self.tmux + ["kill-session", "-t", self.session], capture_output=True, timeout=15)


class ConsoleWindow(Job):
    """Starts the program through runexe under `wine wineconsole`: a console window on the Xvfb
    desktop whose title is what GetConsoleTitleA gives (runexe's path, or `title`, which runexe
    sets first as cmd's title command does), for the tests of the console window. With `hold`,
    runexe starts the program only once release() is called. There is no screen to read here;
    use a Pane for that."""

    def __init__(self, name, cwd, command_line, limit_ms=90000, env=None, title=None, hold=False):
        super().__init__(name, command_line)
        full_env = dict(os.environ)
        full_env.update(self.wine_variables(env))
        self.title = winpath(tool("runexe")) if title is None else title
        if title is not None:
            write_bytes(os.path.join(self.job, "title"), title.encode("latin-1"))
        if hold:
            write_bytes(os.path.join(self.job, "hold"), b"")
        with open(self.wine_log, "wb") as log:
            self.process = subprocess.Popen(
                ["wine", "wineconsole", winpath(tool("runexe")), winpath(self.job), str(limit_ms)], cwd=cwd, env=full_env,
                stdout=log, stderr=log, stdin=subprocess.DEVNULL)

    def release(self):
        """Lets runexe start the program of a ConsoleWindow made with hold."""
        os.remove(os.path.join(self.job, "hold"))

    def window(self, timeout=20):
        """The console's window, found by its title: (handle, visible, foreground, pid, title)."""
        return wait_until(lambda: next((w for w in list_windows() if w[4] == self.title), None), timeout,
                          lambda: f"a window titled {self.title!r}; there are {list_windows()}")

    def exit_text(self):
        text = super().exit_text()
        if text is None and self.process.poll() is not None:
            time.sleep(0.2)
            text = super().exit_text() or f"runexe-died {self.process.returncode}"
        return text

    def close(self):
        if not self.exited():
            kill_windows_processes([self.pid()])
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)


class Terminal(Job):
    """Starts the program in the tests' own terminal on a pseudo console (ptyterm): a window of the
    class OrvTestTerminal, a pseudo console of width x height, and in it a step that starts the
    program with CONIN$ and CONOUT$ as its standard handles. type() writes bytes to the console's
    input as a terminal writes typed keys; output() is the console's output stream so far;
    console() what the step found: the class of GetConsoleWindow's window and the modes of CONIN$
    and CONOUT$ and the text attribute before the program and after it. With `title`, the step
    sets the console's title first, which the terminal's window takes from the stream."""

    def __init__(self, name, cwd, command_line, width=80, height=25, env=None, title=None):
        super().__init__(name, command_line)
        write_bytes(os.path.join(self.job, "input"), b"")
        if title is not None:
            write_bytes(os.path.join(self.job, "title"), title.encode("latin-1"))
        full_env = dict(os.environ)
        full_env.update(self.wine_variables(env))
        with open(self.wine_log, "wb") as log:
            self.process = subprocess.Popen(
                ["wine", tool("ptyterm"), "--size", str(width), str(height), winpath(self.job)], cwd=cwd,
                env=full_env, stdout=log, stderr=log, stdin=subprocess.DEVNULL)

    def type(self, data):
        with open(os.path.join(self.job, "input"), "ab") as f:
            f.write(data)

    def output(self):
        try:
            return read_bytes(os.path.join(self.job, "output"))
        except OSError:
            return b""

    def text(self):
        """The printed characters of the output stream, each with its console attribute."""
        return [cell for row in parse_cells(self.output().decode("latin-1")) for cell in row]

    def console(self):
        """{"class": NAME, "before": (IN, OUT, ATTRIBUTE), "after": (...)}, once the program ended."""
        found = {}
        for line in filter(None, log_lines(os.path.join(self.job, "console"))):
            key, _, value = line.partition(" ")
            found[key] = value if key == "class" else tuple(int(v, 16) for v in value.split())
        return found

    def window(self, timeout=20):
        """The terminal's window: (handle, visible, foreground, pid, title)."""
        path = os.path.join(self.job, "window")
        handle = wait_until(lambda: os.path.exists(path) and read_bytes(path).decode().strip(), timeout,
                            "the terminal's window")
        return next((w for w in list_windows() if w[0] == handle), None)

    def close_requests(self):
        """How many WM_CLOSE the terminal's window got (it stays open, and logs them)."""
        return log_lines(os.path.join(self.job, "events")).count("close")

    def exit_text(self):
        text = super().exit_text()
        if text is None and self.process.poll() is not None:
            time.sleep(0.2)
            done = os.path.join(self.job, "done")
            said = read_bytes(done).decode().strip() if os.path.exists(done) else ""
            text = super().exit_text() or f"runexe-died {self.process.returncode} {said}".rstrip()
        return text

    def state(self):
        shown = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", self.output().decode("latin-1"))
        return f"; the output stream without its sequences: {shown[-600:]!r}"

    close = ConsoleWindow.close


# ---- Test players.


class ShellPane(TmuxScreen):
    """A program started by Wine itself from a shell in a tmux pane, with the shell's redirections:
    unlike runexe's start, the program's standard handles are what the shell gives it."""

    def __init__(self, name, cwd, argv, redirections):
        self.job = os.path.join(WORK, re.sub(r"[^A-Za-z0-9_.-]", "_", name) + ".shell")
        shutil.rmtree(self.job, ignore_errors=True)
        os.makedirs(self.job)
        self.pid_file = os.path.join(self.job, "pid")
        self.status_file = os.path.join(self.job, "status")
        self.session = "s" + re.sub(r"[^A-Za-z0-9]", "", name)[-40:] + str(os.getpid())
        self.tmux = ["tmux", "-L", os.environ["ORV_TMUX_SOCKET"]]
        self.last_screen = ""
        variables = {k: os.environ[k] for k in ("DISPLAY", "WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES")
                     if k in os.environ}
        # Wine's standard error is the terminal here, and ALSA's complaints about the missing sound
        # card would land among the intro's rows; without a sound driver there are none.
        overrides = [part for part in variables.get("WINEDLLOVERRIDES", "").split(";") if part]
        variables["WINEDLLOVERRIDES"] = ";".join(overrides + ["winealsa.drv=d"])
        # The inner shell writes its pid and becomes the Wine process, so that pid ends it.
        inner = f'echo $$ >{shlex.quote(self.pid_file)}; exec "$@" {redirections}'
        shell = ("env " + " ".join(shlex.quote(f"{k}={v}") for k, v in variables.items()) + " sh -c " +
                 shlex.quote(inner) + " sh " + " ".join(shlex.quote(a) for a in argv) +
                 f"; echo $? >{shlex.quote(self.status_file)}; exec sleep 86400")
        self._tmux("new-session", "-d", "-s", self.session, "-x", "80", "-y", "25", "-c", cwd, shell)

    def type_keys(self, *keys):
        """Keys typed into the pane's terminal, as a user would."""
        self._tmux("send-keys", "-t", self.session, *keys)

    def status(self):
        try:
            return int(read_bytes(self.status_file).strip())
        except (OSError, ValueError):
            return None

    def ended_within(self, seconds):
        try:
            wait_until(lambda: self.status() is not None, seconds, "the program to end")
            return True
        except E2EFailure:
            return False

    def close(self):
        if self.status() is None:
            try:
                os.kill(int(read_bytes(self.pid_file).strip()), signal.SIGKILL)
            except (OSError, ValueError):
                pass
        subprocess.run(self.tmux + ["kill-session", "-t", self.session], capture_output=True, timeout=15)


class Player:
    """A copy of testplayer.exe named `name`.exe in `folder`, with its .cfg and .log beside it."""

    def __init__(self, folder, name="testplayer", windows=(), hang=False, keepopen=False, exit_at_once=False,
                 lifetime_ms=60000, front=False, env_names=(), window_class=None):
        os.makedirs(folder, exist_ok=True)
        self.exe = os.path.join(folder, name + ".exe")
        shutil.copyfile(tool("testplayer"), self.exe)
        self.config = os.path.join(folder, name + ".cfg")
        self.log = os.path.join(folder, name + ".log")
        lines = [f"log {winpath(self.log)}", f"lifetime {lifetime_ms}"]
        lines += [f"window {delay} {title}" for delay, title in windows]
        if hang:
            lines.append("hang")
        if keepopen:
            lines.append("keepopen")
        if front:
            lines.append("front")
        if exit_at_once:
            lines.append("exit")
        lines += [f"env {name}" for name in env_names]
        if window_class:
            lines.append(f"class {window_class}")
        write_bytes(self.config, "".join(line + "\r\n" for line in lines).encode("latin-1"))
        if os.path.exists(self.log):
            os.remove(self.log)
        self.process = None

    def events(self):
        """The log as (event, text) pairs, in order."""
        events = []
        for line in log_lines(self.log):
            if line:
                event, _, text = line.partition(" ")
                events.append((event, text))
        return events

    def texts(self, event):
        return [text for e, text in self.events() if e == event]

    def wait_for(self, event, text=None, timeout=20):
        return wait_until(lambda: any(e == event and (text is None or t == text) for e, t in self.events()),
                          timeout, f"{os.path.basename(self.exe)} to log {event} {text or ''}".rstrip())

    def pids(self):
        return [int(t) for t in self.texts("start") if t.isdigit()]

    def start(self, args=()):
        """Starts the player from the test itself (a bystander), configured through the environment."""
        env = dict(os.environ)
        env["ORV_TESTPLAYER_CFG"] = winpath(self.config)
        self.process = subprocess.Popen(["wine", self.exe] + list(args), env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def stop(self):
        kill_windows_processes(self.pids(), os.path.basename(self.exe))
        if self.process is not None:
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()


class FrontLog:
    """`winlist front` in the background: the windows that GetForegroundWindow gives, in the order
    in which they came to the front, as (handle, pid, title)."""

    def __init__(self, path, limit_ms=90000):
        self.path = path
        if os.path.exists(path):
            os.remove(path)
        self.process = subprocess.Popen(["wine", tool("winlist"), "front", winpath(path), str(limit_ms)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self.entries, 20, "winlist front to log the window in front")

    def entries(self):
        entries = []
        for line in log_lines(self.path):
            parts = line.split(" ", 2)
            if len(parts) >= 2:
                entries.append((parts[0], int(parts[1]), parts[2] if len(parts) > 2 else ""))
        return entries

    def front(self):
        """The handle of the window in front now, as the log last saw it."""
        entries = self.entries()
        return entries[-1][0] if entries else None

    def wait_for_front(self, handle, timeout, what):
        return wait_until(lambda: self.front() == handle, timeout,
                          lambda: f"{what} to be in front; the windows came to the front in this order: "
                                  f"{self.entries()}")

    def stop(self):
        self.process.kill()
        self.process.wait(timeout=10)
