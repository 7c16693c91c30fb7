"""The programs' own console window, a real one (wineconsole on the Xvfb desktop): launcher never
takes it for the player's window nor closes it, even when its title holds the player's marker, nor
a terminal's window whatever its title, and both programs bring it back in front of a player that
took the front.

Wine lets these tests show the console window's title, the order in which EnumWindows meets the
windows (raised by hand, since no window manager does it), which window gets the close request,
and that the console ends in front. It does not enforce the foreground lock: the programs' first
SetForegroundWindow already lands, so the way round a refusal is proven on the simulated layer."""
# e2e-timeout: 150
# e2e-lock: desktop

import os
import unittest

import e2elib
import launcherlib
from e2elib import ConsoleWindow, FrontLog, Scratch

# cmd's title for its console while it runs the command.
CMD_TITLE = r"C:\WINDOWS\system32\cmd.exe - launcher.exe  C:\Program Files\Winamp\demo.mp3"
INTRO = ["The intro, in front of the player"]


def start_in_console_window(test, scratch, program, tail, **options):
    """Writes a one-line match.tmp without pauses and starts the program with `tail` in a console
    window of its own, closed at the test's end."""
    e2elib.write_bytes(scratch.path("match.tmp"), e2elib.intro_script(0, 0, INTRO))
    command_line = b'"' + e2elib.winpath(e2elib.program(program)).encode() + b'" ' + tail
    console = ConsoleWindow(e2elib.case_name(test, tail.decode()), scratch.work, command_line,
                            limit_ms=launcherlib.LAUNCHER_LIMIT_MS, **options)
    test.addCleanup(console.close)
    return console


def close_with_window_first(test, console, player, window, what):
    """Raises `window` above the player's, so that the closer meets it first (without a window
    manager nothing raises a window that came to the front), then presses the closing key and
    waits for the close request to the player's window."""
    test.assertEqual(e2elib.run_wine([e2elib.tool("winlist"), "raise", window]).returncode, 0)
    first = next(w for w in e2elib.list_windows() if "winamp" in w[4].lower())
    test.assertEqual(first[0], window, f"{what} is not the first that names Winamp")
    console.send_key(e2elib.KEY_ENTER)
    e2elib.wait_until(lambda: player.texts("close") or console.exited(), 20,
                      "the close request to the player's window")


def front_log(test, scratch):
    log = FrontLog(os.path.join(scratch.root, "front.log"))
    test.addCleanup(log.stop)
    return log


class ConsoleWindowTests(unittest.TestCase):
    def test_launcher_leaves_its_own_console_window_alone_when_its_title_holds_the_marker(self):
        scratch = Scratch(e2elib.case_name(self))
        # The player's window comes late, so a watch that took the console for it ends first.
        player = launcherlib.start_player(self, scratch, "winamp", windows=[(3000, "1. demo - Winamp")])
        launcherlib.write_settings(scratch, ["WinAmpPath=" + e2elib.winpath(player.exe)])
        console = start_in_console_window(self, scratch, "launcher", b"demo.mp3", title=CMD_TITLE)
        own = console.window()[0]

        launcherlib.wait_for_intro_end(self, console, scratch, timeout=40)
        self.assertEqual(player.texts("window"), ["1. demo - Winamp"],
                         "the watch ended before the player's window was there")

        close_with_window_first(self, console, player, own, "the console window")
        still_there = own in [w[0] for w in e2elib.list_windows()]
        self.assertEqual(player.texts("close"), ["1. demo - Winamp"],
                         f"the player's window got no close request; the console window is "
                         f"{'still there' if still_there else 'gone'}, the program's end: {console.exit_text()}")
        self.assertTrue(still_there, "the console window went away")
        self.assertEqual(console.wait_exit(timeout=20), 0)

    def test_a_terminal_window_whose_focused_tab_names_the_player_is_neither_waited_for_nor_closed(self):
        # Windows Terminal's window, titled by another tab: only its class tells it from a player's.
        scratch = Scratch(e2elib.case_name(self))
        tab_title = "Winamp - playlist.m3u - Notepad"
        terminal = launcherlib.start_player(self, scratch, "terminal", windows=[(0, tab_title)], keepopen=True,
                                            window_class="CASCADIA_HOSTING_WINDOW_CLASS")
        terminal.start()
        terminal.wait_for("window", tab_title)
        player = launcherlib.start_player(self, scratch, "winamp", windows=[(3000, "1. demo - Winamp")])
        launcherlib.write_settings(scratch, ["WinAmpPath=" + e2elib.winpath(player.exe)])
        console = start_in_console_window(self, scratch, "launcher", b"demo.mp3")

        launcherlib.wait_for_intro_end(self, console, scratch, timeout=40)
        self.assertEqual(player.texts("window"), ["1. demo - Winamp"],
                         "the watch took the terminal's window for the player's")
        stand_in = next(w[0] for w in e2elib.list_windows() if w[4] == tab_title)
        close_with_window_first(self, console, player, stand_in, "the terminal's window")
        self.assertEqual(player.texts("close"), ["1. demo - Winamp"])
        self.assertEqual(terminal.texts("close"), [], "the terminal's window got a close request")
        self.assertEqual(console.wait_exit(timeout=20), 0)

    def test_launcher_brings_its_console_back_in_front_of_the_player_that_took_the_front(self):
        for tail in (b"song.mp3", b"clip.avi.mp3"):  # the player started minimised, and shown
            with self.subTest(tail=tail):
                scratch = Scratch(e2elib.case_name(self, tail.decode()))
                player = launcherlib.start_player(self, scratch, "winamp", windows=[(1000, "1. song - Winamp")],
                                                  front=True)
                log = front_log(self, scratch)
                try:
                    self.check_console_comes_back(scratch, player, log, tail)
                finally:
                    player.stop()  # its window would end the next watch at once
                    log.stop()

    def check_console_comes_back(self, scratch, player, log, tail):
        launcherlib.write_settings(scratch, ["WinAmpPath=" + e2elib.winpath(player.exe)])
        console = start_in_console_window(self, scratch, "launcher", tail)
        own = console.window()[0]

        launcherlib.wait_for_intro_end(self, console, scratch, timeout=40)
        self.assertEqual(player.texts("front"), ["1 1. song - Winamp"], "the player did not take the front")
        log.wait_for_front(own, 5, "the console window")
        titles = [title for _, _, title in log.entries()]
        self.assertIn("1. song - Winamp", titles, "the player's window was never in front before the console")

        console.send_key(e2elib.KEY_ENTER)
        self.assertEqual(console.wait_exit(timeout=20), 0)

    def test_hushbox_brings_its_console_back_after_the_mci_start(self):
        scratch = Scratch(e2elib.case_name(self))
        log = front_log(self, scratch)
        console = start_in_console_window(self, scratch, "hushbox", b"missing.avi", hold=True)
        own = console.window()[0]
        # A window takes the front before hushbox runs, as a device's window may.
        player = launcherlib.start_player(self, scratch, "device", windows=[(0, "missing.avi - Video")], front=True)
        player.start()
        player.wait_for("front")
        e2elib.wait_until(lambda: log.entries()[-1][2] == "missing.avi - Video", 10,
                          lambda: f"the device's window in front: {log.entries()}")

        console.release()
        launcherlib.wait_for_intro_end(self, console, scratch, timeout=30)
        log.wait_for_front(own, 5, "the console window")
        console.send_key(e2elib.KEY_ENTER)
        self.assertEqual(console.wait_exit(timeout=20), 0)

    def test_wines_console_window_is_of_its_own_class_in_a_terminal_and_in_a_window(self):
        # The programs know a console's window by its class; this is Wine's, hidden behind a Linux
        # terminal, shown on the desktop by wineconsole, and owned by no window in either.
        for host, expected in (("pane", "class WineConsoleClass visible 0 root self"),
                               ("window", "class WineConsoleClass visible 1 root self")):
            with self.subTest(host=host):
                scratch = Scratch(e2elib.case_name(self, host))
                e2elib.write_bytes(scratch.path("probe.cfg"), b"host\nexit 0\n")
                command_line = b'"' + e2elib.winpath(e2elib.tool("probe")).encode() + b'"'
                make = e2elib.Pane if host == "pane" else ConsoleWindow
                console = make(e2elib.case_name(self, host), scratch.work, command_line, limit_ms=30000)
                self.addCleanup(console.close)
                self.assertEqual(console.wait_exit(30), 0)
                self.assertEqual(e2elib.read_bytes(scratch.path("probe.host")).decode().strip(), expected)


if __name__ == "__main__":
    e2elib.main()
