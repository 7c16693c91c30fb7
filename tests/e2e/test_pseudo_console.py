"""Both programs in a terminal on a pseudo console, as Windows Terminal and editors' terminals host
them: the console sends the intro to the terminal as text with colour and cursor sequences and
its title as a title sequence, and the terminal writes the keys typed as bytes to the console's
input. Wine 8's pseudo console gives no owner to GetConsoleWindow's hidden window, as editors'
terminals do not either, so the programs know the terminal's window by its title alone here."""
# e2e-timeout: 180
# e2e-lock: desktop

import unittest

import e2elib
import launcherlib
from e2elib import Scratch, Terminal

# Pace 0 with the calibration 17000 pauses a second or two after each line, so an "s" typed once
# the first word has arrived comes well before the intro's end.
LINES = ["The first line of the intro", "a second - with a hyphen", "third", "fourth and last"]
YELLOW_ON_BLUE = 0x1E
# cmd's title for its console while it runs the command.
CMD_TITLE = r"C:\WINDOWS\system32\cmd.exe - launcher.exe  C:\Program Files\Winamp\demo.mp3"


def start(test, name):
    scratch = Scratch(e2elib.case_name(test, name))
    e2elib.write_bytes(scratch.path("match.tmp"), e2elib.intro_script(0, 17000, LINES))
    e2elib.write_tone(scratch.path("tone.wav"), seconds=0.2)
    command_line = b'"' + e2elib.winpath(e2elib.program_copy(scratch, name)).encode() + b'" tone.wav'
    terminal = Terminal(e2elib.case_name(test, name), scratch.work, command_line)
    test.addCleanup(terminal.close)
    return scratch, terminal


def words_in(cells, lines):
    """The attributes that each word of lines has where it arrives, in order, in the stream."""
    text = "".join(ch for ch, _ in cells)
    found, at = [], 0
    for word in " ".join(lines).split():
        at = text.find(word, at)
        if at < 0:
            return found, word
        found.append((word, {attribute for _, attribute in cells[at:at + len(word)]}))
        at += len(word)
    return found, None


class PseudoConsole(unittest.TestCase):
    def run_with_s_typed_early(self, name):
        scratch, terminal = start(self, name)
        first = LINES[0].split()[0]
        e2elib.wait_until(lambda: first in "".join(ch for ch, _ in terminal.text()) or terminal.exited(), 30,
                          lambda: "the intro's first word" + terminal.state())
        terminal.type(b"s")
        # No key after the "s": the run ends by itself.
        self.assertEqual(terminal.wait_exit(30), 0, "exit code")
        self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), b" 5 \r\n", "the row written back")
        self.assertEqual(terminal.close_requests(), 0, "close requests to the terminal's window")
        return terminal

    def test_the_intro_arrives_in_yellow_on_blue_and_an_early_s_ends_the_run(self):
        for name in ("launcher", "hushbox"):
            with self.subTest(name):
                terminal = self.run_with_s_typed_early(name)
                e2elib.wait_until(lambda: b"\x1b[93m" in terminal.output(), 10, "the stream to end")
                found, missing = words_in(terminal.text(), LINES)
                self.assertIsNone(missing, f"a word missing from the stream{terminal.state()}")
                wrong = [(word, sorted(hex(a) for a in attributes)) for word, attributes in found
                         if attributes != {YELLOW_ON_BLUE}]
                self.assertEqual(wrong, [], "words not in yellow on blue")
                # The colours are sent once, before the first word, as standard colour sequences.
                output = terminal.output()
                self.assertLess(output.find(b"\x1b[93m"), output.find(LINES[0].split()[0].encode()))
                self.assertIn(b"\x1b[44m", output)

    def test_the_console_is_left_as_the_program_found_it(self):
        for name in ("launcher", "hushbox"):
            with self.subTest(name):
                terminal = self.run_with_s_typed_early(name)
                console = terminal.console()
                self.assertEqual(console.get("class"), "WineConsoleClass", "GetConsoleWindow's class")
                # What the programs change while they run: line input and echo, and the colours.
                before = console.get("before")
                self.assertEqual(before[0] & 0x6, 0x6, f"line input and echo before the run: {before}")
                self.assertNotEqual(before[2], YELLOW_ON_BLUE, f"the attribute before the run: {before}")
                self.assertEqual(console.get("after"), console.get("before"),
                                 "CONIN$'s mode, CONOUT$'s mode and the text attribute after the run "
                                 "(before: as the program found them)")

    def test_the_terminal_window_titled_with_the_marker_gets_no_close_request(self):
        scratch = Scratch(e2elib.case_name(self))
        # The player's window comes late, so a watch that took the terminal's for it ends first.
        player = launcherlib.start_player(self, scratch, "winamp", windows=[(3000, "1. demo - Winamp")])
        launcherlib.write_settings(scratch, ["WinAmpPath=" + e2elib.winpath(player.exe)])
        e2elib.write_bytes(scratch.path("match.tmp"), e2elib.intro_script(0, 0, LINES[:1]))
        command_line = b'"' + e2elib.winpath(e2elib.program_copy(scratch, "launcher")).encode() + b'" demo.mp3'
        terminal = Terminal(e2elib.case_name(self), scratch.work, command_line, title=CMD_TITLE)
        self.addCleanup(terminal.close)
        own = e2elib.wait_until(lambda: (w := terminal.window()) and w[4] == CMD_TITLE and w, 20,
                                lambda: f"the terminal's window titled as the console: {terminal.window()}")

        launcherlib.wait_for_intro_end(self, terminal, scratch, timeout=40)
        self.assertEqual(player.texts("window"), ["1. demo - Winamp"],
                         "the watch ended before the player's window was there")
        # Raised by hand, since no window manager does it, so that the closer meets it first.
        self.assertEqual(e2elib.run_wine([e2elib.tool("winlist"), "raise", own[0]]).returncode, 0)
        first = next(w for w in e2elib.list_windows() if "winamp" in w[4].lower())
        self.assertEqual(first[0], own[0], "the terminal's window is not the first that names Winamp")

        terminal.type(b"\r")
        self.assertEqual(terminal.wait_exit(20), 0, "exit code")
        e2elib.wait_until(lambda: player.texts("close"), 10, "the close request to the player's window")
        # The terminal logs a close request and stays; it ends with the program, as a tab does.
        self.assertEqual(terminal.close_requests(), 0, "close requests to the terminal's window")


if __name__ == "__main__":
    e2elib.main()
