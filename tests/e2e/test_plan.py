"""introkit.exe plan under Wine: what a run of launcher or hushbox would do with a tail, told with
the cause and the exit code (a missing file, a configured player whose program exists or does
not, the companion beside the programs or missing, a long path, a name with "!"), while nothing
is started (the test players log every start) and match.tmp and ..\\orv.cnf keep their bytes."""
# e2e-timeout: 240

import os
import unittest

import e2elib
import launcherlib
from e2elib import Pane, Scratch
from test_long_paths import long_path
from test_names import locale_variables

SCRIPT = e2elib.intro_script(0, 0, ["Tonight."])


def unwrapped(rows):
    """The pane's rows with introkit's broken lines joined again."""
    return e2elib.introkit_unwrapped("\r\n".join(rows))


class Plan(unittest.TestCase):
    def plan(self, scratch, program, tail, part, env=None):
        """Runs introkit.exe, kept beside launcher.exe and its companion, on the command line
        "introkit.exe plan PROGRAM TAIL" in a tall pane; gives (exit code, rows)."""
        for name in ("launcher", "hushbox"):
            e2elib.program_copy(scratch, name)
        introkit = e2elib.winpath(e2elib.program_copy(scratch, "introkit")).encode()
        pane = Pane(e2elib.case_name(self, part), scratch.work, b'"' + introkit + b'" plan ' + program + b" " + tail,
                    height=60, env=env)
        self.addCleanup(pane.close)
        code = pane.wait_exit(60)
        # The pane's text comes as tmux's UTF-8 bytes.
        rows = [row.encode("latin-1").decode("utf-8", "replace") for row in pane.rows()]
        for row in rows:
            self.assertLessEqual(len(row), 79, row)
        return code, rows

    def assert_plans(self, cases, program):
        for case, tail, setup, expected, says in cases:
            with self.subTest(case):
                scratch = Scratch(e2elib.case_name(self, case[:16]))
                e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
                players = setup(scratch) or []
                settings = e2elib.read_bytes(scratch.settings) if os.path.exists(scratch.settings) else None
                code, rows = self.plan(scratch, program, tail, case[:16])
                said = unwrapped(rows)
                self.assertEqual(code, expected, said)
                for phrase in says:
                    self.assertIn(phrase, said)
                self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), SCRIPT)
                if settings is None:
                    self.assertFalse(os.path.exists(scratch.settings), "plan made a settings file")
                else:
                    self.assertEqual(e2elib.read_bytes(scratch.settings), settings)
                for player in players:
                    self.assertEqual(player.texts("start"), [], f"plan started {player.exe}")

    def test_launcher_plans_tell_the_cause_of_a_silent_run_and_start_nothing(self):
        def companion(scratch):
            return [launcherlib.start_player(self, scratch, "mplayer", folder=scratch.programs)]

        def winamp(scratch):
            player = launcherlib.start_player(self, scratch, "winamp")
            launcherlib.write_settings(scratch, ["# players", "WinAmpPath=" + e2elib.winpath(player.exe)])
            e2elib.write_bytes(scratch.path("song.mp3"), b"ID3")
            return [player] + companion(scratch)

        def no_program(scratch):
            launcherlib.write_settings(scratch, ["WinAmpPath=Z:\\nowhere\\winamp.exe"])
            e2elib.write_bytes(scratch.path("song.mp3"), b"ID3")
            return companion(scratch)

        def tune(scratch):
            e2elib.write_bytes(scratch.path("tune.mid"), b"MThd")

        def tune_and_companion(scratch):
            tune(scratch)
            return companion(scratch)

        cases = [
            ("a missing file", b"nosuch.mid", companion, 1,
             ['Media file: "nosuch.mid" does not exist.', "The run would play nothing: no such file."]),
            ("a configured player whose program exists", b"song.mp3", winamp, 0,
             ['Settings: line 2 of "..\\orv.cnf" sets WinAmpPath', "winamp.exe\" exists.",
              'winamp.exe "song.mp3"', 'waits up to 20 s for a window whose title holds "winamp"',
              "The run would play the media."]),
            ("a configured program that is missing", b"song.mp3", no_program, 1,
             ['Program: "Z:\\nowhere\\winamp.exe" names no program',
              "the console stays blank for about 20 seconds",
              "The run would play nothing: no program at the configured path."]),
            ("the companion beside launcher.exe", b"tune.mid", tune_and_companion, 0,
             ["Companion: found beside launcher.exe", "Command line: mplayer /play /close tune.mid",
              "The run would play the media."]),
            ("no companion", b"tune.mid", tune, 1, ['Companion: "mplayer.exe" is missing beside launcher.exe',
                                                   "The run would play nothing: the companion is missing."]),
        ]
        self.assert_plans(cases, b"launcher")

    def test_hushbox_plans_name_what_mci_gets_for_a_long_path_and_a_name_with_a_bang(self):
        long = {}

        def long_file(scratch):
            path, windows = long_path(scratch, "tune.mid")
            e2elib.write_bytes(path, b"MThd")
            long["windows"] = windows

        def bang(scratch):
            e2elib.write_bytes(scratch.path("Wham!.mid"), b"MThd")

        cases = [
            ("a name with a bang", b"Wham!.mid", bang, 0,
             ["under the alias \"media\"", 'Media file: "Wham!.mid" exists.']),
            ("a missing file", b"nosuch.mid", None, 1, ['Media file: "nosuch.mid" does not exist']),
        ]
        self.assert_plans([(c, t, s or (lambda scratch: None), e, w) for c, t, s, e, w in cases], b"hushbox")
        # The long path is known only once the scratch tree is made.
        scratch = Scratch(e2elib.case_name(self, "long"))
        e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
        long_file(scratch)
        code, rows = self.plan(scratch, b"hushbox", long["windows"].encode(), "long")
        said = unwrapped(rows)
        self.assertEqual(code, 0, said)
        self.assertIn("MCI gets the short name", said)
        self.assertIn("of the 270-character path", said)
        self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), SCRIPT)
        self.assertFalse(os.path.exists(scratch.settings))

    def test_a_name_from_a_batch_file_saved_as_utf8_and_read_in_the_consoles_code_page_is_recognised(self):
        # Started as cmd starts a program, with the name as cmd read it under code page 437.
        name = "Привет 🎵.wav"
        scratch = Scratch(e2elib.case_name(self))
        e2elib.write_bytes(scratch.path("match.tmp"), SCRIPT)
        e2elib.write_bytes(scratch.path(name), b"RIFF")
        env = locale_variables()
        env["ORV_RUNEXE_WIDE"] = "1"
        garbled = name.encode("utf-8").decode("cp437").encode("utf-8")
        code, rows = self.plan(scratch, b"launcher", garbled, "utf8", env=env)
        said = unwrapped(rows)
        self.assertEqual(code, 1, said)
        self.assertIn('looks like the UTF-8 name "Привет', said)
        self.assertIn("read in code page 437", said)
        self.assertIn("chcp 65001 >nul", said)
        self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), SCRIPT)

    def test_introkit_exe_imports_no_call_that_starts_a_program_or_plays_a_sound(self):
        imports = e2elib.imported_functions(e2elib.program("introkit"))
        self.assertIn("GetCommandLineA", imports, "the import table was not read")
        for call in ("CreateProcessA", "CreateProcessW", "WinExec", "ShellExecuteA", "ShellExecuteW",
                     "sndPlaySoundA", "sndPlaySoundW", "PlaySoundA", "PlaySoundW"):
            self.assertNotIn(call, imports)


if __name__ == "__main__":
    e2elib.main()
