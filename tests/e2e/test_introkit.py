"""introkit.exe under Wine: the stored form of a settings line, byte for byte, the refusals and
usage errors with their exit codes, a calibration report, and an executable that imports only
system DLLs."""
# e2e-timeout: 120

import os
import re
import subprocess
import tempfile
import unittest

import e2elib

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}


def introkit(*args):
    """Runs introkit.exe to its end; gives (exit code, standard output bytes, standard error text).
    Standard error goes through a file: the Wine processes that a session's first program starts
    would hold a pipe open after introkit has ended."""
    with tempfile.TemporaryFile() as errors:
        try:
            result = subprocess.run(["wine", e2elib.program("introkit")] + list(args), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=errors, timeout=60)
        except subprocess.TimeoutExpired:
            raise e2elib.E2EFailure(f"introkit {' '.join(args)} did not end within 60 s")
        errors.seek(0)
        return result.returncode, result.stdout, errors.read().decode("latin-1")


class Introkit(unittest.TestCase):
    def test_scramble_prints_the_stored_line_byte_for_byte_with_cr_lf(self):
        cases = [
            ("k=v", b"_o>v\r\n"),
            # The tab gets the shift 3 and becomes a line feed, which stays inside the line.
            ("k=\ty", b"_p?\n{\r\n"),
            ("WinAmpPath=C:\\Program Files\\Winamp\\winamp.exe", None),
        ]
        for line, stored in cases:
            with self.subTest(line):
                code, out, err = introkit("scramble", line)
                self.assertEqual(code, 0, err)
                if stored is not None:
                    self.assertEqual(out, stored)
                self.assertTrue(out.startswith(b"_") and out.endswith(b"\r\n"), out)
                self.assertEqual(len(out), len(line) + 3)
                self.assertNotIn(b"\r", out[:-2])

    def test_refusals_and_usage_errors_say_why_and_end_with_non_zero_codes(self):
        cases = [
            (["scramble", "k=a\taa"], 1, "byte 13"),
            (["scramble", "_k=v"], 1, 'begins with "_"'),
            ([], 2, "usage: introkit"),
            (["scramble"], 2, "usage: introkit"),
            (["calibrate", "0", "40"], 2, "PACE must be"),
            (["calibrate", "1000", "fast"], 2, "CHARS_PER_SECOND must be"),
            (["unscramble", "x"], 2, 'unknown command "unscramble"'),
        ]
        for args, expected, says in cases:
            with self.subTest(" ".join(args)):
                code, out, err = introkit(*args)
                self.assertEqual(code, expected)
                self.assertEqual(out, b"")
                self.assertIn(says, err)

    def test_calibrate_reports_the_rate_and_a_value_for_the_second_line(self):
        code, out, err = introkit("calibrate", "1000", "40")
        self.assertEqual(code, 0, err)
        report = out.decode("latin-1")
        rate = re.search(r"This machine runs (\d+) BusyDelay iterations per second", report)
        value = re.search(r'second line of "match.tmp"\): ([0-9.E-]+)\r\n', report)
        self.assertTrue(rate and value, report)
        # The value is the rate spread over 1.25 x pace x characters per second, to float precision.
        self.assertAlmostEqual(float(value.group(1)) * 1.25 * 1000 * 40 / int(rate.group(1)), 1.0, places=5)
        # Pace 10 on any machine of this century loses the pause after each line and says so.
        code, out, err = introkit("calibrate", "10", "40")
        self.assertEqual(code, 0, err)
        self.assertIn(b"The smallest pace line that keeps it is ", out)

    def test_introkit_exe_imports_only_system_dlls_and_stays_within_96_kib(self):
        exe = e2elib.program("introkit")
        self.assertLessEqual(os.path.getsize(exe), 96 * 1024)
        dump = e2elib.pe_headers(exe)
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        self.assertTrue(dlls, "the import table was not read")
        self.assertLessEqual(dlls, SYSTEM_DLLS)


if __name__ == "__main__":
    e2elib.main()
