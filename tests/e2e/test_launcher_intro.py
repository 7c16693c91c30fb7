"""launcher's intro in a real console: the text in yellow on blue as the pane shows it, match.tmp
rewritten with the row that the pane's cursor reached, and the s key that drops the remaining
pauses and the closing key wait. A .wav tail keeps outside players out of these runs."""
# e2e-timeout: 120

import time
import unittest

import e2elib
import launcherlib
from e2elib import Scratch

YELLOW_ON_BLUE = 0x1E
WIDE = "".join(chr(ord("a") + i % 26) for i in range(100))
FULL_ROW = "=" * 80
NUMBERED = [f"line {n:02}" for n in range(1, 31)]

# (case, intro text lines, rows that the 80 x 25 pane shows from the top, cursor row from 1)
SCREENS = [
    ("three short lines", ["Hello from the intro", "a second line - with a hyphen", "and  two  blanks"],
     ["Hello from the intro", "a second line - with a hyphen", "and  two  blanks"], 4),
    ("a line wider than the pane wraps onto the next row", [WIDE], [WIDE[:80], WIDE[80:]], 3),
    ("a line that fills its row leaves an empty row behind it", [FULL_ROW, "after"], [FULL_ROW, "", "after"], 4),
    ("more lines than the pane has rows scroll the first ones away", NUMBERED, NUMBERED[6:] + [""], 25),
    ("a script without text lines", [], [], 1),
]


class LauncherIntro(unittest.TestCase):
    def test_the_intro_shows_in_yellow_on_blue_and_match_tmp_keeps_the_cursor_row_the_pane_shows(self):
        for case, lines, rows, cursor_row in SCREENS:
            with self.subTest(case):
                scratch = Scratch(e2elib.case_name(self, case[:24]))
                e2elib.write_tone(scratch.path("tone.wav"), seconds=0.2)
                pane = launcherlib.start_launcher(self, scratch, b"tone.wav", lines, part=case[:24])

                written = launcherlib.wait_for_intro_end(self, pane, scratch)
                # The closing key wait holds the screen still for us.
                shown = pane.rows()
                self.assertEqual(shown[:len(rows)], rows, shown)
                self.assertEqual([r for r in shown[len(rows):] if r], [], shown)
                self.assertEqual(launcherlib.cursor(pane), (0, cursor_row - 1))
                self.assertEqual(written, cursor_row)
                self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), b" %d \r\n" % cursor_row)
                cells = pane.cells()
                for at, row in enumerate(rows):
                    self.assertEqual([a for _, a in cells[at][:len(row)]], [YELLOW_ON_BLUE] * len(row),
                                     f"colours of row {at}: {row!r}")

                self.assertEqual(pane.press_until_exit(e2elib.KEY_X), 0)

    def test_s_drops_the_remaining_pauses_and_the_closing_key_wait(self):
        scratch = Scratch(e2elib.case_name(self))
        e2elib.write_tone(scratch.path("tone.wav"), seconds=0.2)
        lines = [f"paused line {n}" for n in range(1, 13)]
        pane = launcherlib.start_launcher(self, scratch, b"tone.wav", lines, calibration=launcherlib.LONG_LINE_PAUSE)

        first = launcherlib.time_of(lambda: lines[0] in pane.screen(), 20, lambda: "the first line" + pane.state())
        second = launcherlib.time_of(lambda: lines[1] in pane.screen(), 20, lambda: "the second line" + pane.state())
        pause = second - first
        self.assertGreater(pause, 0.3, "the calibration gives no pause worth skipping on this machine")
        self.assertNotIn(lines[2], pane.screen())

        # The key is seen at the first look after the pause now running; without it the ten
        # lines left would take ten such pauses, and the program would then wait for a key.
        pane.send_key(e2elib.KEY_S)
        pressed = time.monotonic()
        self.assertEqual(pane.wait_exit(timeout=10 * pause + 10), 0)
        took = time.monotonic() - pressed
        print(f"line pause {pause:.2f} s; from s to the end {took:.2f} s", flush=True)
        self.assertLess(took, 2 * pause + 1.5, f"after s the run took {took:.2f} s with line pauses of {pause:.2f} s")
        self.assertEqual(pane.rows()[:len(lines)], lines)
        self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), b" 13 \r\n")


if __name__ == "__main__":
    e2elib.main()
