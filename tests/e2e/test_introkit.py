"""introkit.exe under Wine: the stored form of a settings line, byte for byte, the refusals and
usage errors with their exit codes, a calibration report, the reports of check on intro scripts
and of settings on settings files, every line within an 80-column console, and an executable
that imports only system DLLs."""
# e2e-timeout: 120

import os
import re
import subprocess
import tempfile
import unittest

import e2elib

def introkit(*args, cwd=None):
    """Runs introkit.exe to its end; gives (exit code, standard output bytes, standard error text).
    Standard error goes through a file: the Wine processes that a session's first program starts
    would hold a pipe open after introkit has ended."""
    with tempfile.TemporaryFile() as errors:
        try:
            result = subprocess.run(["wine", e2elib.program("introkit")] + list(args), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=errors, timeout=60, cwd=cwd)
        except subprocess.TimeoutExpired:
            raise e2elib.E2EFailure(f"introkit {' '.join(args)} did not end within 60 s")
        errors.seek(0)
        return result.returncode, result.stdout, errors.read().decode("latin-1")


def fits_the_console(test, text):
    """introkit breaks its lines at blanks so that each fits a console 80 columns wide, one
    character short of the last column."""
    for line in text.split("\r\n"):
        test.assertLessEqual(len(line), 79, line)


unwrapped = e2elib.introkit_unwrapped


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
            (["check", "a.tmp", "b.tmp"], 2, "check takes at most one SCRIPT"),
            (["settings", "a.cnf", "b.cnf"], 2, "settings takes at most one FILE"),
        ]
        for args, expected, says in cases:
            with self.subTest(" ".join(args)):
                code, out, err = introkit(*args)
                self.assertEqual(code, expected)
                self.assertEqual(out, b"")
                self.assertIn(says, unwrapped(err))
                fits_the_console(self, err)

    def test_the_help_fits_an_80_column_console(self):
        code, out, err = introkit("--help")
        self.assertEqual(code, 0, err)
        help = out.decode("latin-1")
        self.assertIn('"match.tmp" when none is given', unwrapped(help))
        fits_the_console(self, help)

    def test_calibrate_reports_the_rate_and_a_value_for_the_second_line(self):
        code, out, err = introkit("calibrate", "1000", "40")
        self.assertEqual(code, 0, err)
        fits_the_console(self, out.decode("latin-1"))
        report = unwrapped(out.decode("latin-1"))
        rate = re.search(r"This machine runs (\d+) busy-loop iterations per second", report)
        value = re.search(r'second line of the script\): ([0-9.E-]+)\r\n', report)
        self.assertTrue(rate and value, report)
        # The value is the rate spread over 1.25 x pace x characters per second, to float precision.
        self.assertAlmostEqual(float(value.group(1)) * 1.25 * 1000 * 40 / int(rate.group(1)), 1.0, places=5)
        # Pace 10 on any machine of this century loses the pause after each line and says so.
        code, out, err = introkit("calibrate", "10", "40")
        self.assertEqual(code, 0, err)
        self.assertIn(b"The smallest pace line that keeps it is ", out)

    def test_check_reports_what_a_run_of_the_script_will_do_and_leaves_it_as_it_is(self):
        wide = "w" * 81
        cases = [
            ("sound", e2elib.intro_script(5000, 6000, ["Tonight: the overture.", "Press s."]), 0,
             ['Pace (line 1, "5000"): 5000 delay units a character.', 'Calibration (line 2, "6000"): 6000.',
              "Text lines: 2 (lines 3 to 4).", "Estimated duration on this machine: ", "The script is sound."]),
            ("wide", e2elib.intro_script(1, 0, ["short", wide]), 0,
             ["Warning: lines wider than 80 columns wrap onto the next console row: line 4.",
              "no pauses, the text shows at once"]),
            ("lost", e2elib.intro_script(1000, 20000, ["short", "x" * 100]), 0,
             ["Warning: pieces whose pause needs more than 2147483647 iterations lose it and show at once "
              "(words of more than 85 characters): line 4.",
              "Warning: the pause after each line would need 2500000000 iterations, more than 2147483647, "
              "so there is no pause after lines 3 to 4."]),
            ("wrapped", e2elib.intro_script(1000000000, 0.5, ["abc", "a"]), 0,
             ["Warning: pieces whose pace x length is 0 or below in 32-bit arithmetic lose their pause: line 3."]),
            ("unix", b"5000\n6000\nTonight.\n", 1,
             ["Error: the pace or calibration line holds a line feed without a carriage return (Unix line "
              "endings)", "The script holds 1 error."]),
            ("nocalibration", b"5000\r\n", 1, ["Error: there is no calibration line (line 2)"]),
            ("notext", e2elib.intro_script(5000, 6000, []), 1,
             ["Error: there are no text lines (line 3 on), so the script shows nothing."]),
            ("mark", b"5000\r\n0\r\n\x1aTonight.\r\n", 1,
             ["Error: a byte 26 (end of file) at line 3, column 1 ends the data before the text"]),
            ("notanumber", b"5000\r\nTonight.\r\nMore.\r\n", 1,
             ['Error: the calibration line (line 2, "Tonight.") is not a number']),
            ("consumed", b" 7 \r\n", 1,
             ["Error: this file holds only a row number: a run consumed it, copy the script in again.",
              "The script holds 1 error."]),
            ("comma", b"0,75\r\n6000\r\nTonight.\r\n", 1,
             ['Error: the pace line (line 1, "0,75") holds a comma, and the programs read the number only up '
              'to it, as 0: write a point for a decimal comma, "0.75", and no thousands separator.']),
        ]
        scratch = e2elib.Scratch("introkit-check")
        for name, script, expected, says in cases:
            with self.subTest(name):
                e2elib.write_bytes(scratch.path("match.tmp"), script)
                code, out, err = introkit("check", cwd=scratch.work)
                fits_the_console(self, out.decode("latin-1"))
                report = unwrapped(out.decode("latin-1"))
                self.assertEqual(code, expected, report + err)
                for part in says:
                    self.assertIn(part, report)
                self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), script)
        # A script named on the command line; a missing one is not created.
        e2elib.write_bytes(scratch.path("other.tmp"), e2elib.intro_script(1, 0, ["Hello."]))
        code, out, err = introkit("check", "other.tmp", cwd=scratch.work)
        self.assertEqual(code, 0, out + err.encode())
        self.assertIn(b'Script "other.tmp"', out)
        code, out, err = introkit("check", "missing.tmp", cwd=scratch.work)
        self.assertEqual(code, 1)
        self.assertIn(b'Error: "missing.tmp" cannot be opened', out)
        self.assertFalse(os.path.exists(scratch.path("missing.tmp")))

    def test_settings_shows_the_winning_lines_and_the_near_misses_and_creates_nothing(self):
        scratch = e2elib.Scratch("introkit-settings")
        code, out, err = introkit("settings", cwd=scratch.work)
        self.assertEqual(code, 1)
        self.assertIn(b'Error: "..\\orv.cnf" cannot be opened', out)
        self.assertFalse(os.path.exists(scratch.settings))

        # Lines the programs' own scrambler writes, one of them a line of control characters.
        _, real, _ = introkit("scramble", "RealPlayerPath=C:\\Real\\realplay.exe")
        _, garbled, _ = introkit("scramble", "\x01\x02=x")
        lines = [b"WinAmpPath =C:\\a.exe", b"WinAmpPth=C:\\b.exe", garbled[:-2], real[:-2],
                 b"winamppath=C:\\Program Files\\Winamp\\winamp.exe", b"WinAmpPath=C:\\c.exe"]
        settings = b"".join(line + b"\r\n" for line in lines)
        e2elib.write_bytes(scratch.settings, settings)
        code, out, err = introkit("settings", cwd=scratch.work)
        self.assertEqual(code, 0, err)
        fits_the_console(self, out.decode("latin-1"))
        report = unwrapped(out.decode("latin-1"))
        for part in [
            'RealPlayerPath: line 4 wins (scrambled, reads "RealPlayerPath=C:\\Real\\realplay.exe"); the value is '
            '"C:\\Real\\realplay.exe".',
            'WinAmpPath: line 5 wins (reads "winamppath=C:\\Program Files\\Winamp\\winamp.exe"); the value is '
            '"C:\\Program Files\\Winamp\\winamp.exe".',
            'Warning: line 1 ("WinAmpPath =C:\\a.exe") does not set WinAmpPath: the "=" must follow the key at once',
            'Warning: line 2 ("WinAmpPth=C:\\b.exe") does not set WinAmpPath: "WinAmpPth" is not the key '
            '"WinAmpPath".',
            'Warning: line 3 ("<1><2>=x") is scrambled and unscrambles to control characters',
            'Note: line 6 ("WinAmpPath=C:\\c.exe") sets WinAmpPath too, but line 5 comes first and wins.',
            "Warning: the value of WinAmpPath (line 5) holds blanks and no quotes",
        ]:
            self.assertIn(part, report)
        self.assertEqual(e2elib.read_bytes(scratch.settings), settings)

        # Another file, named on the command line, with neither key.
        e2elib.write_bytes(scratch.path("other.cnf"), b"other=1\r\n")
        code, out, err = introkit("settings", "other.cnf", cwd=scratch.work)
        self.assertEqual(code, 0, err)
        self.assertIn(b"WinAmpPath: no line sets it, so launcher starts mplayer in its place.", out)

    def test_settings_notes_switched_off_lines_and_refuses_unix_line_endings(self):
        scratch = e2elib.Scratch("introkit-settings-lines")
        # The release's own file switches its two lines off.
        release = e2elib.read_bytes(os.path.join(e2elib.REPO, "example", "orv.cnf"))
        e2elib.write_bytes(scratch.settings, release + b"WinAmp=C:\\w.exe\r\n")
        code, out, err = introkit("settings", cwd=scratch.work)
        report = unwrapped(out.decode("latin-1"))
        self.assertEqual(code, 0, report + err)
        # Line numbers as the file has them: the switched-off lines, then the appended one.
        lines = release.split(b"\r\n")
        real = next(i for i, line in enumerate(lines, 1) if line.startswith(b"#RealPlayerPath="))
        winamp = next(i for i, line in enumerate(lines, 1) if line.startswith(b"#WinAmpPath="))
        appended = len(lines)
        self.assertIn(f'Note: line {real} ("#RealPlayerPath=', report)
        self.assertIn(f'Note: line {winamp} ("#WinAmpPath=', report)
        self.assertIn('is switched off by the "#" in front', report)
        self.assertIn(f'Warning: line {appended} ("WinAmp=C:\\w.exe") does not set WinAmpPath: "WinAmp" is only '
                      'the start of the key "WinAmpPath".', report)
        self.assertEqual(report.count("Warning"), 1, report)

        unix = b"WinAmpPath=C:\\w.exe\nRealPlayerPath=C:\\r.exe\n"
        e2elib.write_bytes(scratch.settings, unix)
        code, out, err = introkit("settings", cwd=scratch.work)
        report = unwrapped(out.decode("latin-1"))
        self.assertEqual(code, 1, report + err)
        self.assertIn("Error: a line feed without a carriage return (Unix line endings) stands in line 1", report)
        self.assertIn("The settings file holds 1 error.", report)
        self.assertEqual(e2elib.read_bytes(scratch.settings), unix)

    def test_introkit_exe_imports_only_system_dlls_and_stays_within_96_kib(self):
        exe = e2elib.program("introkit")
        self.assertLessEqual(os.path.getsize(exe), 96 * 1024)
        dump = e2elib.pe_headers(exe)
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        self.assertTrue(dlls, "the import table was not read")
        # plan takes the MCI names and the companion's from their code, which brings USER32 and WINMM.
        self.assertLessEqual(dlls, e2elib.SYSTEM_DLLS)


if __name__ == "__main__":
    e2elib.main()
