"""The e2e tools themselves: what runexe hands a program, what reaches it as keys, how the pane
shows console colours. These hold the harness to account before any product test leans on it."""
# e2e-timeout: 120

import os
import unittest

import e2elib
from e2elib import Pane, Scratch


def start_probe(test, name, command_line, steps, keys=(), width=80, height=25):
    """Starts probe.exe in a pane with the given probe.cfg steps; returns (scratch, pane)."""
    scratch = Scratch(name)
    e2elib.write_bytes(scratch.path("probe.cfg"), "".join(s + "\n" for s in steps).encode("latin-1"))
    pane = Pane(name, scratch.work, command_line, width=width, height=height, limit_ms=30000)
    test.addCleanup(pane.close)
    for key in keys:
        pane.send_key(key)
    return scratch, pane


def run_probe(test, name, command_line, steps, keys=()):
    """Runs probe.exe to its end; returns (scratch, pane, exit code)."""
    scratch, pane = start_probe(test, name, command_line, steps, keys)
    return scratch, pane, pane.wait_exit(30)


class Harness(unittest.TestCase):
    def test_runexe_hands_over_the_command_line_byte_for_byte(self):
        probe = e2elib.winpath(e2elib.tool("probe")).encode()
        cases = {
            "bare name": b"probe.exe",
            "blanks, a tab and a trailing blank": b'probe.exe  "a  b"\tc ',
            "quoted full path": b'"' + probe + b'"   "D:\\music\\a b.mp3" ',
            "a byte above 127": b"probe.exe caf\xe9.wav",
        }
        for i, (case, command_line) in enumerate(cases.items()):
            with self.subTest(case):
                scratch, _, code = run_probe(self, e2elib.case_name(self, i), command_line, ["exit 0"])
                self.assertEqual(code, 0)
                self.assertEqual(e2elib.read_bytes(scratch.path("probe.cmdline")), command_line)

    def test_runexe_reports_the_whole_32_bit_exit_code(self):
        for code in (0, 256, 0xC0000135, 0xFFFFFFFF):
            with self.subTest(hex(code)):
                name = e2elib.case_name(self, f"{code:x}")
                _, _, got = run_probe(self, name, b"probe.exe", [f"exit {code:#x}"])
                self.assertEqual(got, code)

    def test_injected_keys_arrive_as_console_key_presses(self):
        keys = [e2elib.KEY_S, e2elib.KEY_CAPITAL_S, e2elib.KEY_CTRL_C, e2elib.KEY_F1]
        scratch, pane = start_probe(self, e2elib.case_name(self), b"probe.exe",
                                    ["mode 0", "mark raw", f"keys {len(keys)}", "exit 0"])
        # Before the program turns processed input off, Ctrl+C would still be a signal.
        e2elib.wait_until(lambda: os.path.exists(scratch.path("raw")), 20, "the probe to set raw input")
        for key in keys:
            pane.send_key(key)
        self.assertEqual(pane.wait_exit(), 0, "Ctrl+C in raw mode must not end the program")
        lines = e2elib.read_bytes(scratch.path("probe.keys")).decode().split()
        got = [tuple(int(n) for n in lines[i:i + 3]) for i in range(0, len(lines), 3)]
        self.assertEqual(got, [tuple(k) for k in keys])
        self.assertEqual(pane.keys_taken(), len(keys))

    def test_the_pane_is_the_console_screen_buffer_and_shows_its_colours(self):
        steps = ["info", "cells 0x1E Yellow on blue", "cells 0x07  grey", "keys 1", "exit 0"]
        scratch, pane = start_probe(self, e2elib.case_name(self), b"probe.exe", steps, width=72, height=20)
        # The probe waits for a key, so its cells are still on the screen here.
        pane.wait_for_text("Yellow on blue grey")
        self.assertEqual(pane.attributes_of("Yellow on blue"), [0x1E] * len("Yellow on blue"))
        self.assertEqual(pane.attributes_of("grey"), [0x07] * 4)
        pane.send_key(e2elib.KEY_ENTER)
        self.assertEqual(pane.wait_exit(), 0)
        info = e2elib.read_bytes(scratch.path("probe.info")).decode()
        self.assertTrue(info.startswith("buffer 72 20 cursor 0 0 "), info)


if __name__ == "__main__":
    e2elib.main()
