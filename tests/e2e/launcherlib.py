"""Pieces shared by the launcher's end-to-end tests: a run of launcher.exe in a pane of its own
with an intro script and a command tail, the settings file that names the test players, the
cursor as the pane shows it, and waits that tell when they were satisfied."""

import subprocess
import time

import e2elib
from e2elib import E2EFailure, Pane

# Long enough for the watch's 20 seconds, the intro and a close request that waits for a hung
# window, short enough that a launcher that never ends is stopped well within the test's limit.
LAUNCHER_LIMIT_MS = 80000

# The largest pause that a busy loop can make is 2,147,483,647 iterations; after each line the
# intro counts 125,000 × calibration of them, so this calibration gives the longest line pause
# there is: about a second or two on a current machine, whatever its speed exactly.
LONG_LINE_PAUSE = 17000


def start_launcher(test, scratch, tail, lines, pace=0, calibration=0, part=None, env=None):
    """Writes match.tmp into the working folder and starts a copy of launcher.exe in the scratch
    tree's program folder (see e2elib.program_copy) with `tail` (bytes) as its command tail in a
    pane; the pane is closed at the test's end. Returns the pane."""
    e2elib.write_bytes(scratch.path("match.tmp"), e2elib.intro_script(pace, calibration, lines))
    command_line = b'"' + e2elib.winpath(e2elib.program_copy(scratch, "launcher")).encode() + b'" ' + tail
    pane = Pane(e2elib.case_name(test, part), scratch.work, command_line, limit_ms=LAUNCHER_LIMIT_MS, env=env)
    test.addCleanup(pane.close)
    return pane


def write_settings(scratch, lines):
    """The settings file ..\\orv.cnf of the working folder, CR LF lines."""
    e2elib.write_bytes(scratch.settings, b"".join(line.encode("latin-1") + b"\r\n" for line in lines))


def start_player(test, scratch, name, folder=None, **options):
    """A test player among the scratch players (or in `folder`), stopped at the test's end."""
    player = e2elib.Player(folder or scratch.players, name, **options)
    test.addCleanup(player.stop)
    return player


def cursor(pane):
    """The cursor of the pane as (column, row), both counted from 0."""
    try:
        result = subprocess.run(pane.tmux + ["display-message", "-p", "-t", pane.session, "#{cursor_x} #{cursor_y}"],
                                capture_output=True, timeout=15)
    except subprocess.TimeoutExpired:
        raise E2EFailure("tmux did not tell the cursor within 15 s")
    x, y = result.stdout.decode().split()
    return int(x), int(y)


def file_holds(path, data):
    try:
        return e2elib.read_bytes(path) == data
    except OSError:
        return False


def wait_for_intro_end(test, pane, scratch, timeout=20):
    """Waits until match.tmp has been rewritten with one line (the intro is over); returns the
    row that it holds."""
    path = scratch.path("match.tmp")

    def rewritten():
        try:
            data = e2elib.read_bytes(path)
        except OSError:
            data = b""
        fields = data.split(b"\r\n")
        if len(fields) == 2 and fields[1] == b"" and fields[0].strip().isdigit():
            return int(fields[0])
        if pane.exited():
            test.fail(f"launcher ended ({pane.exit_text()}) before the intro was over; match.tmp holds {data!r}" +
                      pane.state())
        return None

    return e2elib.wait_until(rewritten, timeout, lambda: "match.tmp to be rewritten with the cursor row" + pane.state())


def time_of(predicate, timeout, what):
    """Waits for predicate like wait_until and gives the monotonic time at which it first held."""
    e2elib.wait_until(predicate, timeout, what, interval=0.05)
    return time.monotonic()


def assert_stays_running(test, pane, seconds, why):
    """The program must still run `seconds` from now."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if pane.exited():
            test.fail(f"launcher ended ({pane.exit_text()}) although {why}" + pane.state())
        time.sleep(0.1)
