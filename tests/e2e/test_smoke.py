"""Smoke runs of both programs under Wine: started in a console with a .wav file as the tail, in a
folder holding an intro script, each shows the intro, rewrites the script and exits with 0."""
# e2e-timeout: 120

import unittest

import e2elib
from e2elib import Pane, Scratch

INTRO = ["Hello from the intro", "a second line - with a hyphen"]


class Smoke(unittest.TestCase):
    def test_a_wav_tail_shows_the_intro_in_yellow_on_blue_and_ends_with_exit_code_0(self):
        for name in ("launcher", "hushbox"):
            with self.subTest(name):
                scratch = Scratch(e2elib.case_name(self, name))
                e2elib.write_bytes(scratch.path("match.tmp"), e2elib.intro_script(10, 0, INTRO))
                e2elib.write_tone(scratch.path("tone.wav"), seconds=0.2)
                command_line = b'"' + e2elib.winpath(e2elib.program(name)).encode() + b'" tone.wav'
                pane = Pane(e2elib.case_name(self, name), scratch.work, command_line, limit_ms=60000)
                self.addCleanup(pane.close)

                # A program that ends at once is caught by the intro checks below, not by this wait.
                pane.wait_for_screen(lambda screen: pane.exited() or INTRO[-1] in screen, 20,
                                     "the intro or the end of the program")
                rows = pane.rows()
                self.assertEqual(rows[:2], INTRO, f"the pane shows {rows[:3]}")
                attributes = pane.attributes_of(INTRO[0])
                self.assertEqual(attributes, [0x1E] * len(INTRO[0]), "yellow on blue")
                # The intro ends by waiting for one key.
                self.assertEqual(pane.press_until_exit(e2elib.KEY_X, timeout=30), 0)
                script = e2elib.read_bytes(scratch.path("match.tmp"))
                self.assertEqual(script, b" 3 \r\n", "the script rewritten")


if __name__ == "__main__":
    e2elib.main()
