"""The release zip as a new user meets it: packed as make dist packs it (scripts/pack-release, on
the programs of this build), unpacked into a fresh folder, its example batch files run from cmd
in the example folder and, as Explorer starts them, from another folder. Every run shows the
intro, and the release's files stay as they were, apart from the example's own match.tmp."""
# e2e-timeout: 300

import hashlib
import io
import os
import unittest
import wave
import zipfile

import e2elib
from e2elib import Pane, Scratch

NAME = e2elib.RELEASE_NAME
LAYOUT = sorted(e2elib.RELEASE_PROGRAMS + ["README.txt", "SHA256SUMS", "orv.cnf", "example/", "example/intro.txt",
                            "example/play-hushbox.cmd", "example/play.cmd", "example/tone.wav",
                            "example/tune.mid"])


def tree(folder, leave_out=None):
    """Every file and folder under folder, relative to it; leave_out and what it holds not."""
    found = set()
    for top, folders, files in os.walk(folder):
        if leave_out:
            folders[:] = [f for f in folders if os.path.join(top, f) != leave_out]
        for name in folders + files:
            found.add(os.path.relpath(os.path.join(top, name), folder))
    return found


def file_bytes(folder):
    return {path: e2elib.read_bytes(os.path.join(folder, path)) for path in tree(folder)
            if os.path.isfile(os.path.join(folder, path))}


class Release(unittest.TestCase):
    def setUp(self):
        # A zip of each test's own: the tests may run side by side.
        self.zip = e2elib.pack_release(Scratch(e2elib.case_name(self, "pack")).root)
        with zipfile.ZipFile(self.zip) as z:
            self.entries = {info.filename: z.read(info) for info in z.infolist()}

    def test_the_zip_holds_the_programs_at_its_top_and_the_example_in_its_folder(self):
        self.assertEqual(sorted(self.entries), LAYOUT)
        sums = self.entries["SHA256SUMS"].decode("ascii").split("\r\n")
        self.assertEqual(sums[-1], "")
        listed = {}
        for line in sums[:-1]:
            digest, entry = line.split("  ")
            listed[entry] = digest
        files = {e: data for e, data in self.entries.items() if not e.endswith("/") and e != "SHA256SUMS"}
        self.assertEqual(listed, {e: hashlib.sha256(data).hexdigest() for e, data in files.items()})

        with wave.open(io.BytesIO(self.entries["example/tone.wav"])) as tone:
            self.assertEqual(tone.getnframes(), tone.getframerate(), "a tone of one second")
        tune = self.entries["example/tune.mid"]
        self.assertEqual(tune[:4] + tune[8:10], b"MThd\0\0", "a Standard MIDI File of one track")
        self.assertEqual(self.entries["example/intro.txt"], e2elib.read_bytes(
            os.path.join(e2elib.REPO, "example", "intro.txt")))
        for batch in ("example/play.cmd", "example/play-hushbox.cmd"):
            text = self.entries[batch]
            self.assertNotIn(b"\n", text.replace(b"\r\n", b""), f"{batch}: CR LF line endings only")
            self.assertIn(b'pushd "%~dp0"', text, f"{batch} works in its own folder")

    def test_readme_starts_with_the_first_run_and_fits_an_80_column_console(self):
        text = self.entries["README.txt"].decode("ascii")
        self.assertNotIn("\n", text.replace("\r\n", ""), "CR LF line endings only")
        lines = text.split("\r\n")
        wide = [line for line in lines if len(line) > 79]
        self.assertEqual(wide, [], "lines wider than 79 columns")
        headings = [lines[i - 1] for i, line in enumerate(lines) if i and line and set(line) == {"="}]
        self.assertEqual(headings[:2], [f"launcher and hushbox {NAME.split('-')[2]}", "First run"])
        first_run = text[text.index("First run"):text.index("What the programs do")]
        for said in ("example", "play.cmd", "play-hushbox.cmd", "intro.txt", "match.tmp"):
            self.assertIn(said, first_run)
        self.assertIn("20 seconds for a player window that never comes", " ".join(lines))

    def test_play_cmd_shows_the_intro_on_every_run_and_changes_nothing_outside_its_folder(self):
        self.run_batch_file("play.cmd")

    def test_play_hushbox_cmd_shows_the_intro_on_every_run_and_changes_nothing_outside_its_folder(self):
        self.run_batch_file("play-hushbox.cmd")

    def run_batch_file(self, batch):
        scratch = Scratch(e2elib.case_name(self))
        # Into a folder named after the zip, as Explorer's Extract All proposes.
        release = os.path.join(scratch.root, "fresh", NAME)
        with zipfile.ZipFile(self.zip) as z:
            z.extractall(release)
        example = os.path.join(release, "example")
        unpacked = file_bytes(release)
        outside = tree(scratch.root, leave_out=release)
        intro = [line.decode("latin-1") for line in unpacked["example/intro.txt"].split(b"\r\n")[2:] if line]

        # Twice in the example folder, as from cmd; then from another folder by its full path, as
        # Explorer may start it.
        runs = [(example, f"cmd /c {batch}"), (example, f"cmd /c {batch}"),
                (scratch.work, f"cmd /c {e2elib.winpath(os.path.join(example, batch))}")]
        for number, (cwd, command_line) in enumerate(runs, 1):
            with self.subTest(run=number, cwd=cwd):
                pane = Pane(e2elib.case_name(self, number), cwd, command_line.encode(), limit_ms=90000)
                self.addCleanup(pane.close)
                pane.wait_for_screen(lambda screen: pane.exited() or intro[-1] in screen, 60,
                                     "the intro's last line")
                rows = pane.rows()
                for line in intro:
                    self.assertIn(line, rows, f"run {number}")
                self.assertEqual(pane.press_until_exit(e2elib.KEY_X, timeout=30), 0)

                now = file_bytes(release)
                self.assertIn("example/match.tmp", now, "the run's own script")
                del now["example/match.tmp"]
                self.assertEqual(now, unpacked, "the release's files, intro.txt among them, as unpacked")
                self.assertFalse(os.path.exists(os.path.join(release, "match.tmp")))
                self.assertEqual(tree(scratch.root, leave_out=release), outside, "files outside the release")


if __name__ == "__main__":
    e2elib.main()
