"""launcher with a configured player that misbehaves: one that never shows a window (the watch
gives up after about 20 seconds and the run goes on), and one whose window stops handling
messages (the close request is bounded, so launcher still ends)."""
# e2e-timeout: 150
# e2e-lock: desktop

import time
import unittest

import e2elib
import launcherlib
from e2elib import Scratch

INTRO = ["The intro, after the wait for the player"]


class LauncherWatch(unittest.TestCase):
    def test_a_player_that_never_shows_a_window_holds_the_intro_back_about_20_seconds(self):
        scratch = Scratch(e2elib.case_name(self))
        silent = launcherlib.start_player(self, scratch, "winamp", lifetime_ms=90000)
        launcherlib.write_settings(scratch, ["WinAmpPath=" + e2elib.winpath(silent.exe)])
        pane = launcherlib.start_launcher(self, scratch, b"Quiet.mp3", INTRO)

        started = launcherlib.time_of(lambda: silent.texts("start"), 20, "the player to start")
        shown = launcherlib.time_of(lambda: INTRO[0] in pane.screen(), 40, lambda: "the intro" + pane.state())
        waited = shown - started
        print(f"the watch held the intro back {waited:.1f} s", flush=True)
        self.assertGreater(waited, 19, "the watch gave up early")
        self.assertLess(waited, 26, "the watch went on too long")

        pane.send_key(e2elib.KEY_ENTER)
        self.assertEqual(pane.wait_exit(), 0)

    def test_a_hung_player_window_does_not_keep_launcher_from_ending(self):
        scratch = Scratch(e2elib.case_name(self))
        hung = launcherlib.start_player(self, scratch, "winamp", windows=[(0, "Hung - Winamp")], hang=True,
                                        lifetime_ms=90000)
        launcherlib.write_settings(scratch, ["WinAmpPath=" + e2elib.winpath(hung.exe)])
        pane = launcherlib.start_launcher(self, scratch, b"Stuck.mp3", INTRO)

        launcherlib.wait_for_intro_end(self, pane, scratch, timeout=30)
        hung.wait_for("hang")
        pane.send_key(e2elib.KEY_ENTER)
        pressed = time.monotonic()
        self.assertEqual(pane.wait_exit(timeout=30), 0)
        took = time.monotonic() - pressed
        print(f"from the closing key to the end {took:.1f} s", flush=True)
        self.assertLess(took, 12, "the close request to the hung window was not bounded")
        self.assertEqual(hung.texts("close"), [])
        self.assertEqual(hung.texts("exit"), [], "the hung player ended before the close request")


if __name__ == "__main__":
    e2elib.main()
