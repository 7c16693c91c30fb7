"""A full path of 270 characters under Wine: launcher's and hushbox's wave-sound call, hushbox's MCI
branch and the companion hand on its short name, which Wine's drives keep for every long component
(hashed 8.3 names such as A_LO~MXF), while the long name itself fails in Wine's multimedia file
layer. Wine's mci and winmm debug channels show the names that reach the calls."""
# e2e-timeout: 120

import os
import time
import unittest

import e2elib
import launcherlib
from e2elib import Pane, Scratch
from test_hushbox import TRACE, command_line, traced_calls, write_midi

PATH_LENGTH = 270


def long_path(scratch, name):
    """A file NAME in folders below the working folder, so that its full Windows path is
    PATH_LENGTH characters long; gives the Linux path and the Windows one."""
    folder = scratch.work
    parts = []
    while True:
        rest = PATH_LENGTH - len(e2elib.winpath(os.path.join(folder, *parts, name))) - 1
        if rest <= 60:
            break
        parts.append("a long folder name %02d" % len(parts))
    parts.append("f" * rest)
    path = os.path.join(folder, *parts, name)
    windows = e2elib.winpath(path)
    assert len(windows) == PATH_LENGTH, windows
    return path, windows


class LongPaths(unittest.TestCase):
    def assert_short_form(self, name, long_name):
        self.assertNotEqual(name, long_name, "the long name reached the call")
        self.assertLess(len(name), 260, name)
        self.assertIn("~", name)
        self.assertEqual(name[:3], long_name[:3])
        self.assertEqual(os.path.splitext(name)[1].lower(), os.path.splitext(long_name)[1].lower())

    def run_program(self, scratch, program, windows, part):
        """Runs launcher or hushbox on the path with a one-line intro, ended by a key; gives the
        traced calls and the names that Wine's sound thread looked for."""
        if program == "launcher":
            pane = launcherlib.start_launcher(self, scratch, windows.encode(), ["Long"], part=part,
                                              env={"WINEDEBUG": TRACE})
        else:
            e2elib.write_bytes(scratch.path("match.tmp"), e2elib.intro_script(0, 0, ["Long"]))
            pane = Pane(e2elib.case_name(self, part), scratch.work, command_line(scratch, windows.encode()),
                        env={"WINEDEBUG": TRACE})
            self.addCleanup(pane.close)
        pane.wait_for_text("Long", 30)
        self.assertEqual(pane.press_until_exit(e2elib.KEY_X, timeout=30), 0)
        return traced_calls(pane.wine_log)

    def test_the_wave_call_of_launcher_and_hushbox_gets_the_short_name_of_a_270_character_path(self):
        for program in ("launcher", "hushbox"):
            with self.subTest(program):
                scratch = Scratch(e2elib.case_name(self, program))
                path, windows = long_path(scratch, "the tone with a long name.wav")
                e2elib.write_tone(path, seconds=0.3)
                calls, names = self.run_program(scratch, program, windows, program)
                self.assertEqual([call[:2] for call in calls if call[0] == "sound"][0], ("sound", False))
                self.assertEqual(len(names), 1, names)
                self.assert_short_form(names[0], windows)

    def test_hushbox_opens_a_270_character_path_through_mci_under_its_short_name(self):
        scratch = Scratch(e2elib.case_name(self))
        path, windows = long_path(scratch, "the tune with a long name.mid")
        write_midi(path)
        calls, _ = self.run_program(scratch, "hushbox", windows, "mci")
        mci = [call for call in calls if call[0] == "mci"]
        self.assertEqual([call[1].split(" ")[0] for call in mci], ["open", "play", "close"], mci)
        opened = mci[0][1][len('open "'):-1]
        self.assert_short_form(opened, windows)
        self.assertEqual([call[5] for call in mci], [0, 0, 0], mci)
        self.assertEqual([call[1] for call in mci[1:]], [f'play "{opened}"', f'close "{opened}"'])

    def test_the_companion_plays_a_270_character_path_under_its_short_name(self):
        scratch = Scratch(e2elib.case_name(self))
        path, windows = long_path(scratch, "the tune with a long name.mid")
        write_midi(path)
        line = b'"' + e2elib.winpath(e2elib.program_copy(scratch, "mplayer")).encode() + b'" /play /close ' + \
            windows.encode()
        pane = Pane(e2elib.case_name(self), scratch.work, line, limit_ms=30000, env={"WINEDEBUG": TRACE})
        self.addCleanup(pane.close)
        started = launcherlib.time_of(lambda: pane.pid() is not None or pane.exited(), 20,
                                      lambda: "the companion's start" + pane.state())
        self.assertEqual(pane.wait_exit(20), 0)
        self.assertGreaterEqual(time.monotonic() - started, 1.5, "it did not play the tune")
        calls, _ = traced_calls(pane.wine_log)
        self.assertEqual(calls[0][1][:6], 'open "')
        self.assert_short_form(calls[0][1][len('open "'):-1], windows)
        self.assertEqual(calls[0][5], 0)


if __name__ == "__main__":
    e2elib.main()
