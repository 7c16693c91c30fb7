"""A Windows user's first try, "/?" as the whole tail: each program shows its usage and ends with
0, and the intro script, the settings file and the players beside it are left alone."""
# e2e-timeout: 120

import os
import unittest

import e2elib
from e2elib import Pane, Player, Scratch

SCRIPT = e2elib.intro_script(10, 0, ["the intro that a run would show"])
SETTINGS = b"WinAmpPath=C:\\Winamp\\winamp.exe\r\n"


class Usage(unittest.TestCase):
    def test_slash_question_mark_shows_the_usage_and_leaves_every_file_as_it_was(self):
        for name in ("launcher", "hushbox", "mplayer"):
            with self.subTest(name):
                scratch = Scratch(e2elib.case_name(self, name))
                e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
                e2elib.write_bytes(scratch.settings, SETTINGS)
                exe = e2elib.program_copy(scratch, name)
                # launcher's default player; a run would start it.
                companion = Player(scratch.programs, "mplayer", exit_at_once=True) if name == "launcher" else None
                pane = Pane(e2elib.case_name(self, name), scratch.work,
                            b'"' + e2elib.winpath(exe).encode() + b'" /?', limit_ms=30000)
                self.addCleanup(pane.close)

                self.assertEqual(pane.wait_exit(30), 0)
                screen = pane.screen()
                self.assertIn(f"usage: {name}.exe", screen)
                self.assertIn("match.tmp", screen)
                self.assertIn("..\\orv.cnf", screen)
                self.assertIn("More in README.txt, beside the programs.", screen)
                self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), SCRIPT)
                self.assertEqual(e2elib.read_bytes(scratch.settings), SETTINGS)
                self.assertEqual(sorted(os.listdir(scratch.work)), ["match.tmp"])
                if companion:
                    self.assertEqual(companion.events(), [], "launcher started its player")

    def test_slash_question_mark_into_a_file_writes_the_usage_there_in_lines_of_cr_lf(self):
        for name in ("launcher", "hushbox", "mplayer"):
            with self.subTest(name):
                scratch = Scratch(e2elib.case_name(self, name))
                e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
                exe = e2elib.winpath(e2elib.program_copy(scratch, name))
                self.assertNotIn(" ", exe, "cmd would need quotes")
                pane = Pane(e2elib.case_name(self, name), scratch.work,
                            f"cmd /c {exe} /? > usage.txt".encode(), limit_ms=30000)
                self.addCleanup(pane.close)

                self.assertEqual(pane.wait_exit(30), 0)
                usage = e2elib.read_bytes(scratch.path("usage.txt"))
                self.assertTrue(usage.startswith(f"usage: {name}.exe".encode()), usage)
                self.assertTrue(usage.endswith(b"\r\nMore in README.txt, beside the programs.\r\n"), usage)
                self.assertNotIn(b"\n", usage.replace(b"\r\n", b""), "CR LF line endings only")
                self.assertNotIn("usage:", pane.screen())
                self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), SCRIPT)


if __name__ == "__main__":
    e2elib.main()
