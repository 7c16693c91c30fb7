"""A script in each encoding an author saves it in, shown by launcher.exe in a pane of a UTF-8
locale: UTF-8 with and without a byte-order mark and UTF-16 show their letters, code page 437 box
drawing keeps its glyphs, a mark leaves the pace line its pauses, introkit show runs the intro
without touching the script, and introkit's reports show a UTF-8 value's letters and a code page
437 line's glyphs."""
# e2e-timeout: 150

import os
import subprocess
import time
import unittest

import e2elib
import launcherlib
from e2elib import E2EFailure, Pane, Scratch

UTF8_LOCALE = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
GREETING = "Café Grüße – Привет"
BOX = "╔═╗"
MARK = b"\xef\xbb\xbf"


def script(head, lines, encoding="utf-8", mark=b""):
    """A match.tmp of the pace and calibration lines in `head` and the text lines, CR LF lines."""
    return mark + "".join(line + "\r\n" for line in list(head) + list(lines)).encode(encoding)


def shown_rows(pane):
    """The pane's rows as a UTF-8 client sees them (the suite's own helpers read bytes as Latin-1)."""
    try:
        result = subprocess.run(["tmux", "-u"] + pane.tmux[1:] + ["capture-pane", "-p", "-t", pane.session],
                                capture_output=True, timeout=15, env=dict(os.environ, **UTF8_LOCALE))
    except subprocess.TimeoutExpired:
        raise E2EFailure("tmux capture-pane did not answer within 15 s")
    return [row.rstrip() for row in result.stdout.decode("utf-8", errors="replace").split("\n")]


def wait_for_row(pane, text, timeout=20):
    e2elib.wait_until(lambda: text in shown_rows(pane), timeout,
                      lambda: f"the row {text!r} in the pane; it shows:\n" + "\n".join(shown_rows(pane)))


def start(test, scratch, data, program="launcher", tail=b"tone.wav", part=None):
    e2elib.write_bytes(scratch.path("match.tmp"), data)
    command_line = b'"' + e2elib.winpath(e2elib.program_copy(scratch, program)).encode() + b'" ' + tail
    pane = Pane(e2elib.case_name(test, part), scratch.work, command_line, limit_ms=launcherlib.LAUNCHER_LIMIT_MS,
                env=UTF8_LOCALE)
    test.addCleanup(pane.close)
    return pane


class Encodings(unittest.TestCase):
    def test_each_encoding_of_a_script_shows_its_letters_and_box_drawing_keeps_its_glyphs(self):
        cases = [
            ("UTF-8 with a mark", script(["0", "0"], [GREETING], mark=MARK), GREETING),
            ("UTF-8 without one", script(["0", "0"], [GREETING]), GREETING),
            ("UTF-16", b"\xff\xfe" + script(["0", "0"], [GREETING], "utf-16-le"), GREETING),
            ("code page 437", script(["0", "0"], [BOX], "cp437"), BOX),
        ]
        for case, data, row in cases:
            with self.subTest(case):
                scratch = Scratch(e2elib.case_name(self, case[:16]))
                e2elib.write_tone(scratch.path("tone.wav"), seconds=0.2)
                pane = start(self, scratch, data, part=case[:16])
                written = launcherlib.wait_for_intro_end(self, pane, scratch)
                rows = shown_rows(pane)
                self.assertEqual(rows[0], row, "\n".join(rows))
                self.assertEqual(written, 2)
                self.assertEqual(pane.press_until_exit(e2elib.KEY_X), 0)

    # About 1e9 iterations a piece: most of a second on a current machine, a tenth of it on one
    # ten times as fast. With the mark read as part of the pace line, the pace is 0 and the
    # pieces show at once. The text is ASCII, so only the pace can tell.
    def test_a_marked_paced_script_keeps_its_pauses(self):
        scratch = Scratch(e2elib.case_name(self))
        e2elib.write_tone(scratch.path("tone.wav"), seconds=0.2)
        pieces = ["alle", "vier", "noch", "hier"]
        pane = start(self, scratch, script(["200000", "1000"], [" ".join(pieces)], mark=MARK))
        first = launcherlib.time_of(lambda: shown_rows(pane)[0].startswith(pieces[0]), 20,
                                    lambda: "the first piece" + pane.state())
        last = launcherlib.time_of(lambda: shown_rows(pane)[0] == " ".join(pieces), 30,
                                   lambda: "the whole line" + pane.state())
        self.assertGreater(last - first, 0.25, "three paced pieces after the first")
        launcherlib.wait_for_intro_end(self, pane, scratch)
        self.assertEqual(pane.press_until_exit(e2elib.KEY_X), 0)

    def test_introkit_show_runs_the_intro_and_leaves_the_script_byte_for_byte(self):
        scratch = Scratch(e2elib.case_name(self))
        data = script(["0", "0"], [GREETING, "second line"], mark=MARK)
        pane = start(self, scratch, data, program="introkit", tail=b"show")
        wait_for_row(pane, GREETING)
        wait_for_row(pane, "second line")
        time.sleep(0.5)  # the closing key wait
        self.assertFalse(pane.exited(), "introkit show waits for a key as the programs do")
        self.assertEqual(pane.press_until_exit(e2elib.KEY_X), 0)
        self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), data)
        rows = shown_rows(pane)
        self.assertIn("A run would replace the script with row 3; this file is left as it was.", rows,
                      "\n".join(rows))

    # introkit's text is UTF-8 under the programs' code page and the console's is 437: its report
    # must show a value's letters as written, and the quoted line of a code page 437 script as
    # its glyphs, not the one as the other.
    def test_introkit_reports_show_their_letters_on_the_console(self):
        scratch = Scratch(e2elib.case_name(self))
        e2elib.write_bytes(scratch.settings, "WinAmpPath=C:\\Música\\winamp.exe\r\n".encode("utf-8"))
        e2elib.write_bytes(scratch.path("art.tmp"), script([BOX, "0"], ["text"], "cp437"))
        # A value too long for one row is cut between its letters, each row still UTF-8.
        e2elib.write_bytes(scratch.path("long.cnf"),
                           ("WinAmpPath=C:\\" + "Ж" * 60 + "\\winamp.exe\r\n").encode("utf-8"))
        for tail, row in [(b"settings", '"C:\\Música\\winamp.exe".'),
                          (b"settings long.cnf", "Ж" * 30),
                          (b"check art.tmp", f'Pace (line 1, "{BOX}"): 0 delay units a character.')]:
            with self.subTest(tail.decode()):
                pane = start(self, scratch, b"", program="introkit", tail=tail,
                             part=tail.decode()[:12].replace(" ", "-"))
                self.assertIn(pane.wait_exit(), (0, 1))
                rows = shown_rows(pane)
                self.assertTrue(any(row in line for line in rows), f"{row!r} in\n" + "\n".join(rows))


if __name__ == "__main__":
    e2elib.main()
