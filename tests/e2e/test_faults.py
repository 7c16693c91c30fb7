"""Fault runs of both programs under Wine: an intro script or a settings file that cannot be written
or cannot be opened at all, no console input, a command tail at the size limit and one of bytes
over 127, players that exit at once or hang, and a desktop crowded with other programs' windows.
Every run must end with exit code 0, hang nowhere and keep what it should keep."""
# e2e-timeout: 120
# e2e-lock: desktop

import contextlib
import fcntl
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

import e2elib
from e2elib import E2EFailure, Pane, Player, Scratch, ShellPane

PROGRAMS = ("launcher", "hushbox")
INTRO = ["Fault run intro", "a second line - with a hyphen"]
SCRIPT = e2elib.intro_script(0, 0, INTRO)
# The largest command line that CreateProcessA starts: 32767 characters with the closing zero.
LONGEST_COMMAND_LINE = 32766
ROW_LINE = re.compile(rb"^ [0-9]+ \r\n$")


def note(text):
    """A figure for whoever reads the run (times, chosen behaviour); the checks do not use it."""
    print(f"[faults] {text}", file=sys.stderr, flush=True)


def command_line(scratch, name, tail):
    """The program's copy in the scratch tree's program folder, so that a probe can lie beside it."""
    return b'"' + e2elib.winpath(e2elib.program_copy(scratch, name)).encode() + b'" ' + tail


def fresh_scratch(name):
    """A Scratch, also after an earlier run died with a file still immutable in it."""
    root = os.path.join(e2elib.WORK, re.sub(r"[^A-Za-z0-9_.-]", "_", name))
    if os.path.exists(root) and os.geteuid() == 0:
        subprocess.run(["chattr", "-R", "-i", root], capture_output=True, timeout=30)
    return Scratch(name)


def fault_tool(name, gui=False):
    """holdfile.exe or bystanders.exe: the build's own once CMake lists it, else built here once."""
    source = os.path.join(e2elib.HERE, "tools", name + ".cpp")
    newest = max(os.path.getmtime(source), os.path.getmtime(os.path.join(e2elib.HERE, "tools", "toolkit.h")))
    listed = os.path.join(e2elib.TOOLS, name + ".exe")
    if os.path.exists(listed) and os.path.getmtime(listed) >= newest:
        return listed
    folder = os.path.join(e2elib.BUILD, "e2e-fault-tools")
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, name + ".exe")
    with open(os.path.join(folder, ".lock"), "w") as lock:
        # Tests running side by side build it once between them.
        e2elib.wait_until(lambda: _try_lock(lock), 120, f"the lock on {folder} to build {name}.exe")
        if not os.path.exists(target) or os.path.getmtime(target) < newest:
            temp = f"{target}.{os.getpid()}.tmp"
            build = ["x86_64-w64-mingw32-g++", "-std=c++20", "-Os", "-Wall", "-Wextra", "-Werror", "-fno-exceptions",
                     "-fno-rtti", "-static", "-s"] + (["-mwindows"] if gui else []) + ["-o", temp, source]
            try:
                result = subprocess.run(build, capture_output=True, timeout=120)
            except subprocess.TimeoutExpired:
                raise E2EFailure(f"building {name}.exe took more than 120 s")
            if result.returncode != 0:
                raise E2EFailure(f"building {name}.exe failed:\n{result.stderr.decode(errors='replace')}")
            os.replace(temp, target)
    return target


def _try_lock(lock):
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False


@contextlib.contextmanager
def read_only(test, path):
    """Makes path truly read-only for the block: mode 444, and for root, whom Wine lets write a 444
    file, the immutable attribute as well; both are undone however the block ends."""
    os.chmod(path, 0o444)
    immutable = False
    try:
        if os.geteuid() == 0:
            result = subprocess.run(["chattr", "+i", path], capture_output=True, timeout=30)
            if result.returncode != 0:
                test.skipTest(f"chattr +i does not work here ({result.stderr.decode(errors='replace').strip()}), "
                              "and as root mode 444 alone does not stop writing")
            immutable = True
        yield
    finally:
        if immutable:
            subprocess.run(["chattr", "-i", path], capture_output=True, timeout=30)
        os.chmod(path, 0o644)


@contextlib.contextmanager
def held_open(path, marker):
    """Another Wine process holds path open without sharing for the block."""
    if os.path.exists(marker):
        os.remove(marker)
    holder = subprocess.Popen(["wine", fault_tool("holdfile"), e2elib.winpath(path), e2elib.winpath(marker), "90000"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pid = None
    try:
        said = e2elib.wait_until(lambda: os.path.exists(marker) and e2elib.read_bytes(marker).decode().split(), 20,
                                 f"holdfile to open {path}")
        if said[0] != "held":
            raise E2EFailure(f"holdfile could not open {path}: {' '.join(said)}")
        pid = int(said[1])
        yield
    finally:
        e2elib.kill_windows_processes([pid])
        try:
            holder.wait(timeout=10)
        except subprocess.TimeoutExpired:
            holder.kill()
            holder.wait(timeout=10)


def start_program(test, scratch, name, tail, part=None, limit_ms=90000):
    pane = Pane(e2elib.case_name(test, part), scratch.work, command_line(scratch, name, tail), limit_ms=limit_ms)
    test.addCleanup(pane.close)
    return pane


def write_settings(scratch, lines):
    e2elib.write_bytes(scratch.settings, b"".join(line + b"\r\n" for line in lines))


def start_player(test, scratch, name, **options):
    player = Player(scratch.players, name, **options)
    test.addCleanup(player.stop)
    return player


def mplayer_probe(scratch):
    """probe.exe as mplayer.exe beside the programs' copies: the default command starts it, and it
    keeps the command line that it got, byte for byte, in probe.cmdline in the working folder."""
    os.makedirs(scratch.programs, exist_ok=True)
    shutil.copyfile(e2elib.tool("probe"), os.path.join(scratch.programs, "mplayer.exe"))
    return scratch.path("probe.cmdline")


class FaultRuns(unittest.TestCase):
    # ---- The intro script.

    def test_a_read_only_intro_script_is_shown_and_keeps_its_text(self):
        for name in PROGRAMS:
            with self.subTest(name):
                scratch = fresh_scratch(e2elib.case_name(self, name))
                e2elib.write_tone(scratch.path("tone.wav"), seconds=0.2)
                e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
                with read_only(self, scratch.path("match.tmp")):
                    pane = start_program(self, scratch, name, b"tone.wav", part=name)
                    pane.wait_for_text(INTRO[-1])
                    # The text is shown, and the closing key wait follows as after any intro.
                    self.assertEqual(pane.press_until_exit(e2elib.KEY_X), 0)
                    self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), SCRIPT)

    def test_an_intro_script_held_by_another_process_shows_nothing_and_keeps_its_bytes(self):
        for name in PROGRAMS:
            with self.subTest(name):
                scratch = fresh_scratch(e2elib.case_name(self, name))
                e2elib.write_tone(scratch.path("tone.wav"), seconds=0.2)
                e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
                with held_open(scratch.path("match.tmp"), os.path.join(scratch.root, "held")):
                    pane = start_program(self, scratch, name, b"tone.wav", part=name)
                    e2elib.wait_until(pane.pid, 20, "the program to start")
                    # A script that cannot be opened counts as an empty one: no text, and the
                    # closing key wait still comes, so the media plays on until a key.
                    time.sleep(1.0)
                    self.assertFalse(pane.exited(), "the program ended without waiting for the closing key")
                    self.assertEqual(pane.press_until_exit(e2elib.KEY_X), 0)
                    self.assertNotIn(INTRO[0], pane.screen())
                self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), SCRIPT)

    # ---- The settings file.

    def test_a_read_only_settings_file_still_gives_the_player_path_and_keeps_its_bytes(self):
        scratch = fresh_scratch(e2elib.case_name(self))
        winamp = start_player(self, scratch, "winamp", windows=[(0, "Song - Winamp")])
        settings = [b"RealPlayerPath=Z:\\nowhere\\realplay.exe", b"WinAmpPath=" + e2elib.winpath(winamp.exe).encode()]
        write_settings(scratch, settings)
        kept = e2elib.read_bytes(scratch.settings)
        e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
        with read_only(self, scratch.settings):
            pane = start_program(self, scratch, "launcher", b"Song.mp3")
            # Only the lookup's first open, which makes sure that the file exists, needs writing.
            winamp.wait_for("window", "Song - Winamp")
            pane.wait_for_text(INTRO[-1])
            self.assertEqual(pane.press_until_exit(e2elib.KEY_X), 0)
            self.assertEqual(e2elib.read_bytes(scratch.settings), kept)
        self.assertEqual(winamp.texts("cmdline"), [e2elib.winpath(winamp.exe) + ' "Song.mp3"'])
        winamp.wait_for("close", "Song - Winamp")

    def test_a_settings_file_held_by_another_process_gives_the_default_command(self):
        scratch = fresh_scratch(e2elib.case_name(self))
        winamp = start_player(self, scratch, "winamp", windows=[(0, "Song - Winamp")])
        write_settings(scratch, [b"WinAmpPath=" + e2elib.winpath(winamp.exe).encode()])
        kept = e2elib.read_bytes(scratch.settings)
        e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
        started = mplayer_probe(scratch)
        with held_open(scratch.settings, os.path.join(scratch.root, "held")):
            pane = start_program(self, scratch, "launcher", b"Song.mp3")
            pane.wait_for_text(INTRO[-1])
            self.assertEqual(pane.press_until_exit(e2elib.KEY_X), 0)
        self.assertEqual(e2elib.read_bytes(scratch.settings), kept)
        self.assertEqual(e2elib.read_bytes(started), b"mplayer /play /close Song.mp3")
        self.assertEqual(winamp.events(), [], "the configured player must not start")

    # ---- No console input.

    def test_without_any_console_both_programs_end_by_themselves(self):
        # Every standard handle redirected and no terminal: Wine gives the program no console, so
        # every console call and the opening of CONIN$ fail with error 6.
        for name in PROGRAMS:
            with self.subTest(name):
                scratch = fresh_scratch(e2elib.case_name(self, name))
                e2elib.write_tone(scratch.path("tone.wav"), seconds=0.2)
                e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
                output, errors = scratch.path("stdout.txt"), os.path.join(scratch.root, "stderr.txt")
                began = time.monotonic()
                with open(output, "wb") as out, open(errors, "wb") as err:
                    try:
                        result = subprocess.run(["wine", e2elib.program(name), "tone.wav"], cwd=scratch.work,
                                                stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=60)
                    except subprocess.TimeoutExpired:
                        self.fail(f"{name} without a console did not end within 60 s")
                note(f"{name} without any console ended in {time.monotonic() - began:.1f} s")
                self.assertEqual(result.returncode, 0)
                # Output goes to console cells, never as bytes to standard output.
                self.assertEqual(e2elib.read_bytes(output), b"")
                # The script is consumed as ever; without a console there is no row, and 0 says so.
                self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), b" 0 \r\n")

    def shell_run(self, name, variant, argv, redirections=""):
        """The program started from a shell in a pane, with the shell's redirections; gives the pane
        once the intro has rewritten match.tmp."""
        scratch = fresh_scratch(e2elib.case_name(self, f"{name}.{variant}"))
        e2elib.write_tone(scratch.path("tone.wav"), seconds=0.2)
        e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
        pane = ShellPane(e2elib.case_name(self, f"{name}.{variant}"), scratch.work,
                         argv(e2elib.winpath(e2elib.program(name))), redirections)
        self.addCleanup(pane.close)
        e2elib.wait_until(lambda: ROW_LINE.match(e2elib.read_bytes(scratch.path("match.tmp"))), 30,
                          lambda: f"the intro to rewrite match.tmp; the pane shows:\n{pane.last_screen}")
        self.assertIn(INTRO[-1], pane.screen())
        return scratch, pane

    def test_with_standard_input_from_nul_the_closing_wait_stays_and_one_key_ends_it(self):
        # cmd's <NUL redirects standard input only: keys still come from the console input, so the
        # media plays on until the user presses a key, as after any intro.
        for name in PROGRAMS:
            with self.subTest(name):
                _, pane = self.shell_run(name, "cmd-nul", lambda program: ["wine", "cmd", "/c", program, "tone.wav",
                                                                           "<NUL"])
                self.assertFalse(pane.ended_within(1.5), f"{name} left out the closing wait; the pane "
                                 f"shows:\n{pane.last_screen}")
                pane.type_keys("x")
                self.assertTrue(pane.ended_within(10), f"{name} did not end after its key; the pane "
                                f"shows:\n{pane.screen()}")
                self.assertEqual(pane.status(), 0)

    def test_in_a_terminal_with_no_input_the_run_ends_by_itself(self):
        # Wine's console in a terminal whose Unix standard input is redirected gets no key at all,
        # from /dev/null or from a file: the closing wait is left out.
        for name in PROGRAMS:
            for variant, source in (("dev-null", "/dev/null"), ("unix-file", "tone.wav")):
                with self.subTest(f"{name} {variant}"):
                    scratch, pane = self.shell_run(name, variant, lambda program: ["wine", program, "tone.wav"],
                                                   f"<{source} >stdout.txt")
                    self.assertTrue(pane.ended_within(10), f"{name} waited for a key that cannot come ({variant}); "
                                    f"the pane shows:\n{pane.last_screen}")
                    self.assertEqual(pane.status(), 0)
                    self.assertEqual(e2elib.read_bytes(scratch.path("stdout.txt")), b"")

    # ---- Command tails.

    def test_a_command_tail_at_the_size_limit_reaches_the_player_whole(self):
        for name in PROGRAMS:
            with self.subTest(name):
                scratch = fresh_scratch(e2elib.case_name(self, name))
                e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
                started = mplayer_probe(scratch)
                room = LONGEST_COMMAND_LINE - len(command_line(scratch, name, b""))
                tail = (b"D:\\" + b"a long folder name\\" * (room // 19 + 1))[:room - len(b"clip.avi")] + b"clip.avi"
                self.assertEqual(len(command_line(scratch, name, tail)), LONGEST_COMMAND_LINE)
                pane = start_program(self, scratch, name, tail, part=name)
                pane.wait_for_text(INTRO[-1])
                self.assertEqual(pane.press_until_exit(e2elib.KEY_X), 0)
                self.assertTrue(ROW_LINE.match(e2elib.read_bytes(scratch.path("match.tmp"))))
                if name == "launcher":
                    # "mplayer /play /close " is shorter than launcher's own path, so it still starts.
                    self.assertEqual(e2elib.read_bytes(started), b"mplayer /play /close " + tail)

    def test_a_tail_of_bytes_over_127_reaches_the_players_unchanged(self):
        every_high_byte = bytes(range(128, 256)) + b".avi"
        # Capitals in the extension: the choice of the row goes through the lower-casing.
        winamp_tail = b"\xc9t\xe9 \x80\x9a\xff\\Chanson \xe0 deux.MP3"
        for name, tail in (("launcher", every_high_byte), ("launcher", winamp_tail), ("hushbox", every_high_byte)):
            part = f"{name}.{'winamp' if tail is winamp_tail else 'all'}"
            with self.subTest(part):
                scratch = fresh_scratch(e2elib.case_name(self, part))
                e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
                started = mplayer_probe(scratch)
                winamp = start_player(self, scratch, "winamp", windows=[(0, "Chanson - Winamp")])
                write_settings(scratch, [b"WinAmpPath=" + e2elib.winpath(winamp.exe).encode()])
                pane = start_program(self, scratch, name, tail, part=part)
                pane.wait_for_text(INTRO[-1])
                self.assertEqual(pane.press_until_exit(e2elib.KEY_X), 0)
                self.assertTrue(ROW_LINE.match(e2elib.read_bytes(scratch.path("match.tmp"))))
                if name == "hushbox":
                    self.assertFalse(os.path.exists(started), "hushbox starts no other program")
                elif tail is winamp_tail:
                    # The test player logs its command line in UTF-8; it read the tail in CP1252.
                    self.assertEqual(winamp.texts("cmdline")[0].encode("latin-1"),
                                     e2elib.winpath(winamp.exe).encode() + b' "' + tail.decode("cp1252").encode() +
                                     b'"')
                    winamp.wait_for("close", "Chanson - Winamp")
                else:
                    self.assertEqual(e2elib.read_bytes(started), b"mplayer /play /close " + tail)

    # ---- Players.

    def test_a_player_that_exits_at_once_costs_the_watch_its_time_limit_and_nothing_more(self):
        scratch = fresh_scratch(e2elib.case_name(self))
        player = start_player(self, scratch, "realplay", exit_at_once=True)
        write_settings(scratch, [b"RealPlayerPath=" + e2elib.winpath(player.exe).encode()])
        e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
        began = time.monotonic()
        pane = start_program(self, scratch, "launcher", b"clip.rm")
        player.wait_for("exit", "at-once")
        # The watch waits its 20 seconds for a window that never comes.
        pane.wait_for_text(INTRO[-1], timeout=40)
        waited = time.monotonic() - began
        note(f"a player that exits at once: the intro came {waited:.1f} s after the start")
        self.assertGreater(waited, 19.5)
        self.assertEqual(pane.press_until_exit(e2elib.KEY_X), 0)
        self.assertEqual(player.texts("cmdline"), [e2elib.winpath(player.exe) + " clip.rm"])
        self.assertEqual(player.texts("show"), ["6"])

    def test_a_player_whose_window_hangs_does_not_keep_launcher_from_ending(self):
        scratch = fresh_scratch(e2elib.case_name(self))
        winamp = start_player(self, scratch, "winamp", windows=[(0, "Song - Winamp"), (0, "Song (playing)")],
                              hang=True, lifetime_ms=90000)
        write_settings(scratch, [b"WinAmpPath=" + e2elib.winpath(winamp.exe).encode()])
        e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
        pane = start_program(self, scratch, "launcher", b"Song.mp3")
        winamp.wait_for("hang")
        pane.wait_for_text(INTRO[-1])
        pressed = time.monotonic()
        # Both close requests go to the hung player; neither may wait for it without bound.
        self.assertEqual(pane.press_until_exit(e2elib.KEY_X, timeout=40), 0)
        note(f"a hung player: launcher ended {time.monotonic() - pressed:.1f} s after the closing key")
        self.assertEqual(winamp.texts("close"), [])
        self.assertEqual(winamp.texts("exit"), [], "the hung player is left running, not ended")

    def test_among_200_bystander_windows_only_the_players_windows_are_closed(self):
        scratch = fresh_scratch(e2elib.case_name(self))
        bystanders_job = os.path.join(scratch.root, "bystanders")
        os.makedirs(bystanders_job)
        plain = [f"Bystander {i:03d} - Notes" for i in range(200)]
        # Shown above the player's windows at the end: they match the markers but are excluded.
        decoys = ["Winamp intros 2026", "HUSHBOX - Winamp", "Chart (playing) intros "]
        lines = [f"window {t}" for t in plain] + [f"late {t}" for t in decoys] + ["lifetime 90000"]
        e2elib.write_bytes(os.path.join(bystanders_job, "bystanders.cfg"), "".join(l + "\n" for l in lines).encode())
        log = os.path.join(bystanders_job, "bystanders.log")

        def logged(event):
            try:
                text = e2elib.read_bytes(log).decode("latin-1")
            except OSError:
                return []
            return [line.split(" ", 1)[1] for line in text.splitlines() if line.startswith(event + " ")]

        process = subprocess.Popen(["wine", fault_tool("bystanders", gui=True), e2elib.winpath(bystanders_job)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def stop_bystanders():
            e2elib.kill_windows_processes([int(p) for p in logged("start")])
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()

        self.addCleanup(stop_bystanders)
        e2elib.wait_until(lambda: logged("up") == ["200"], 60, "the 200 bystander windows")

        # The player's window comes 2 s late, so the watch scans all of them a few times first.
        winamp = start_player(self, scratch, "winamp", windows=[(2000, "Song - Winamp"), (2100, "Song (playing)")])
        write_settings(scratch, [b"WinAmpPath=" + e2elib.winpath(winamp.exe).encode()])
        e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
        began = time.monotonic()
        pane = start_program(self, scratch, "launcher", b"Song.mp3")
        winamp.wait_for("window", "Song (playing)")
        pane.wait_for_text(INTRO[-1], timeout=15)
        note(f"200 bystanders: the intro came {time.monotonic() - began:.1f} s after the start "
             "(the player's window 2 s after its own)")

        # Every bystander is raised above the player's windows, so the closer meets them all first.
        e2elib.write_bytes(os.path.join(bystanders_job, "raise"), b"")
        e2elib.wait_until(lambda: logged("raised"), 20, "the bystanders to be raised")
        titles = [title for _, _, _, _, title in e2elib.list_windows()]
        self.assertLess(max(titles.index(t) for t in plain + decoys), titles.index("Song - Winamp"))
        pressed = time.monotonic()
        self.assertEqual(pane.press_until_exit(e2elib.KEY_X, timeout=30), 0)
        note(f"200 bystanders: launcher ended {time.monotonic() - pressed:.1f} s after the closing key")
        winamp.wait_for("close", "Song - Winamp")
        winamp.wait_for("close", "Song (playing)")
        self.assertEqual(logged("close"), [])


if __name__ == "__main__":
    e2elib.main()
