"""The console as the programs found it, as a user meets it with the release: cmd in a terminal,
the example's batch files, and then the next command typed, which runs as a command and prints in
the colours of before; and in a console window (wineconsole), whose screen cannot be read from
outside, the modes and the attribute that a program started after the run finds there."""
# e2e-timeout: 300
# e2e-lock: desktop

import os
import re
import shutil
import unittest
import zipfile

import e2elib
from e2elib import ConsoleWindow, Scratch, ShellPane

PLAIN = 0x07  # grey on black, the pane's own colours


def unpacked_release(scratch):
    """The release unpacked into the scratch tree; its example folder."""
    release = os.path.join(scratch.root, "fresh", e2elib.RELEASE_NAME)
    with zipfile.ZipFile(e2elib.pack_release(scratch.root)) as z:
        z.extractall(release)
    return os.path.join(release, "example")


def intro_lines(example):
    script = e2elib.read_bytes(os.path.join(example, "intro.txt"))
    return [line.decode("latin-1") for line in script.split(b"\r\n")[2:] if line]


def prompt_after(pane, text, timeout):
    """Waits for cmd's prompt on the last row that shows anything, below the row that shows text:
    the program has ended, and cmd reads its next line."""
    def back(screen):
        rows = [row.rstrip() for row in screen.split("\n")]
        shown = [i for i, row in enumerate(rows) if row]
        marks = [i for i, row in enumerate(rows) if text in row]
        return bool(shown and marks) and rows[shown[-1]].endswith(">") and shown[-1] > marks[-1]
    pane.wait_for_screen(back, timeout, f"cmd's prompt after {text!r}")


def console_state(line):
    """probe's state line as numbers: input, output, attribute, cursor (size and visibility)."""
    words = line.split()
    return {"input": int(words[1], 16), "output": int(words[3], 16), "attribute": int(words[5], 16),
            "cursor": (int(words[7]), int(words[8]))}


class ConsoleRestored(unittest.TestCase):
    def test_after_the_example_in_cmd_the_next_command_runs_in_the_colours_of_before(self):
        scratch = Scratch(e2elib.case_name(self))
        example = unpacked_release(scratch)
        intro = intro_lines(example)
        script = os.path.join(example, "match.tmp")
        # A prompt of its own keeps each typed line on one row, however long the folder's path.
        pane = ShellPane(e2elib.case_name(self), example, ["wine", "cmd", "/k", "prompt $G"], "")
        self.addCleanup(pane.close)
        pane.wait_for_screen(lambda screen: screen.rstrip().endswith(">"), 30, "cmd's prompt")

        # Each way to the end: s typed early, the closing key, the usage.
        runs = [("play.cmd", "s", intro[0]), ("play-hushbox.cmd", "x", intro[0]),
                (r"..\launcher.exe /?", None, "More in README.txt")]
        for number, (command, key, shown) in enumerate(runs, 1):
            with self.subTest(command):
                if os.path.exists(script):
                    os.remove(script)  # the row of the run before
                pane.type_keys(command, "Enter")
                if key == "s":
                    pane.wait_for_text(intro[0], timeout=30)
                    pane.type_keys("s")
                elif key:
                    # A key typed during the text may go to a poll; once the row is written,
                    # the closing wait takes it.
                    e2elib.wait_until(lambda: os.path.exists(script) and
                                      re.match(rb"^ [0-9]+ \r\n$", e2elib.read_bytes(script)), 90,
                                      lambda: f"the row in match.tmp; the pane shows:\n{pane.screen()}")
                    pane.type_keys(key)
                prompt_after(pane, shown, 30)
                if key:
                    self.assertEqual(pane.attributes_of(intro[0]), [0x1E] * len(intro[0]),
                                     "the intro keeps its colours")
                said = f"done{number}"
                pane.type_keys(f"echo {said}", "Enter")
                prompt_after(pane, said, 20)
                screen = pane.screen()
                self.assertNotIn("recognize", screen, "each key typed ran as a command of its own")
                self.assertIn(f">echo {said}\n", screen, "the line shows as it was typed")
                rows = [("".join(c for c, _ in row).rstrip(), [a for _, a in row]) for row in pane.cells()]
                printed = [attributes for text, attributes in rows if text == said]
                self.assertTrue(printed, f"echo printed {said!r} on a row of its own:\n{screen}")
                prompt, attributes = next((text, attributes) for text, attributes in reversed(rows) if text)
                for text, shown in ((said, printed[0]), (prompt, attributes)):
                    self.assertEqual(shown[:len(text)], [PLAIN] * len(text), f"{text!r} in the colours of before")
        pane.type_keys("exit", "Enter")
        self.assertTrue(pane.ended_within(20), f"cmd did not end; the pane shows:\n{pane.screen()}")
        self.assertEqual(pane.status(), 0)

    def test_in_a_console_window_the_next_program_finds_the_modes_and_colours_of_before(self):
        scratch = Scratch(e2elib.case_name(self))
        example = unpacked_release(scratch)
        shutil.copyfile(e2elib.tool("probe"), os.path.join(example, "probe.exe"))
        e2elib.write_bytes(os.path.join(example, "probe.cfg"), b"state\r\n")
        # The probe looks before the runs and after each of them.
        runs = ["play.cmd", "play-hushbox.cmd", "..\\launcher.exe /?", "..\\introkit.exe show intro.txt"]
        command_line = " & ".join(["cmd /c probe.exe"] + [run + " & probe.exe" for run in runs]).encode()
        console = ConsoleWindow(e2elib.case_name(self), example, command_line, limit_ms=240000)
        self.addCleanup(console.close)
        state = os.path.join(example, "probe.state")

        def states():
            return [line for line in e2elib.log_lines(state) if line]

        def looked(times):
            return len(states()) >= times

        e2elib.wait_until(lambda: looked(1), 30, "the state before the run")

        def key_until_looked_again():
            console.send_key(e2elib.KEY_X)  # any key of the intro is lost; the closing wait takes one
            return looked(1 + len(runs))

        e2elib.wait_until(key_until_looked_again, 200, lambda: f"the probe after the runs: "
                          f"{states()}; the program: {console.exit_text()}", interval=2.0)
        self.assertEqual(console.wait_exit(timeout=20), 0)
        before, *after = states()
        self.assertTrue(console_state(before)["input"] & 0x2, f"line input in force before: {before}")
        for run, state_after in zip(runs, after):
            self.assertEqual(state_after, before, f"after {run}")


if __name__ == "__main__":
    e2elib.main()
