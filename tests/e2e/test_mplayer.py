"""The mplayer companion under Wine: launcher's default row finds it beside launcher and never in
the working folder, it plays a real MIDI file through MCI and ends by itself after the tune, and
alone with a file it cannot open it ends at once with exit code 1. Wine has no MIDI device here,
so the play's notification never comes and the companion ends on the tune's own length."""
# e2e-timeout: 120
# e2e-lock: desktop

import os
import re
import time
import unittest

import e2elib
import launcherlib
from e2elib import Pane, Scratch
from test_hushbox import TRACE, mci_open, traced_calls, write_midi

INTRO = ["The intro, while the companion plays"]

# write_midi's four quarter notes at the default tempo.
TUNE_SECONDS = 2.0


def mci_texts(log_path):
    return [call[1] for call in traced_calls(log_path)[0] if call[0] == "mci"]


def companion_closed(log_path, name):
    try:
        return f'close "{name}"' in mci_texts(log_path)
    except (OSError, e2elib.E2EFailure):
        return False


class Mplayer(unittest.TestCase):
    def test_launcher_plays_a_midi_tail_through_the_companion_beside_it_which_ends_after_the_tune(self):
        scratch = Scratch(e2elib.case_name(self))
        write_midi(scratch.path("tune.mid"))
        e2elib.program_copy(scratch, "mplayer")
        planted = launcherlib.start_player(self, scratch, "mplayer", folder=scratch.work)
        # Titles that a close request by file name would reach.
        bystander = launcherlib.start_player(self, scratch, "bystander",
                                             windows=[(0, "tune.mid - Media Player"), (0, "RealPlayer: tune")])
        bystander.start()
        bystander.wait_for("window", "RealPlayer: tune")
        pane = launcherlib.start_launcher(self, scratch, b"tune.mid", INTRO, env={"WINEDEBUG": TRACE})

        shown = launcherlib.time_of(lambda: INTRO[0] in pane.screen(), 15, lambda: "the intro" + pane.state())
        launcherlib.wait_for_intro_end(self, pane, scratch)
        closed = launcherlib.time_of(lambda: companion_closed(pane.wine_log, "tune.mid"), 20,
                                     lambda: "the companion's close of the tune" + pane.state())
        self.assertGreater(closed - shown, TUNE_SECONDS * 0.75, "the companion closed the tune before its end")
        pane.send_key(e2elib.KEY_ENTER)
        self.assertEqual(pane.wait_exit(), 0)

        calls = [call for call in traced_calls(pane.wine_log)[0] if call[0] == "mci"]
        # Launcher passed the minimised show; the sequencer has no window and refuses the state.
        # Past the length and its margin the device, still "playing", is asked how far it is: its
        # position stands at 0, where it stood at the play.
        self.assertEqual([call[1] for call in calls],
                         ['open "tune.mid"', 'window "tune.mid" state minimize',
                          'set "tune.mid" time format milliseconds', 'status "tune.mid" length',
                          'play "tune.mid" notify', 'status "tune.mid" position', 'status "tune.mid" mode',
                          'status "tune.mid" position', 'status "tune.mid" length', 'close "tune.mid"'])
        results = {call[1].split(" ")[0]: call[5] for call in calls}
        self.assertEqual((results["open"], results["play"], results["close"]), (0, 0, 0), calls)
        self.assertNotEqual(calls[4][4], 0, "the play names no window for its notification")
        self.assertEqual(planted.events(), [], "the mplayer.exe in the working folder was started")
        self.assertEqual(bystander.texts("close"), [], "the default row sent a close request")

    def test_the_companion_alone_ends_by_itself_with_exit_code_1_for_a_missing_file_and_0_after_a_tune(self):
        # (case, tail, exit code, least and most seconds from its start to its end)
        cases = [
            ("a missing file", b"/play /close missing.mid", 1, 0, 1.0),
            ("a tune", b"/close /play tune.mid", 0, TUNE_SECONDS * 0.75, TUNE_SECONDS + 8),
        ]
        for case, tail, code, least, most in cases:
            with self.subTest(case):
                scratch = Scratch(e2elib.case_name(self, case))
                write_midi(scratch.path("tune.mid"))
                command_line = b'"' + e2elib.winpath(e2elib.program_copy(scratch, "mplayer")).encode() + b'" ' + tail
                pane = Pane(e2elib.case_name(self, case), scratch.work, command_line, limit_ms=30000)
                self.addCleanup(pane.close)
                started = launcherlib.time_of(lambda: pane.pid() is not None or pane.exited(), 20,
                                              lambda: "the companion's start" + pane.state())
                self.assertEqual(pane.wait_exit(most + 5), code)
                ended = time.monotonic()
                self.assertGreaterEqual(ended - started, least)
                self.assertLessEqual(ended - started, most)

    def test_the_companion_plays_a_name_with_an_exclamation_mark_quotes_or_a_trailing_blank(self):
        # (case, file, the name as given, how the open reaches MCI, the device's name after it)
        cases = [
            ("a '!' in the folder and the name", "Wham!/Yeah!.mid", b"Wham!\\Yeah!.mid",
             mci_open("Wham!\\Yeah!.mid"), "media"),
            ("quotes and a blank, as cmd's completion writes it", "a b.mid", b'"a b.mid"',
             ("mci", 'open "a b.mid"', 0, 0, 0, 0), '"a b.mid"'),
            ("a trailing blank", "tune.mid", b"tune.mid ", ("mci", 'open "tune.mid"', 0, 0, 0, 0), '"tune.mid"'),
        ]
        for case, file, name, opened, device in cases:
            with self.subTest(case):
                scratch = Scratch(e2elib.case_name(self, case))
                write_midi(scratch.path(*file.split("/")))
                command_line = (b'"' + e2elib.winpath(e2elib.program_copy(scratch, "mplayer")).encode() +
                                b'" /play /close ' + name)
                pane = Pane(e2elib.case_name(self, case), scratch.work, command_line, limit_ms=30000,
                            env={"WINEDEBUG": TRACE})
                self.addCleanup(pane.close)
                started = launcherlib.time_of(lambda: pane.pid() is not None or pane.exited(), 20,
                                              lambda: "the companion's start" + pane.state())
                self.assertEqual(pane.wait_exit(TUNE_SECONDS + 13), 0)
                self.assertGreaterEqual(time.monotonic() - started, TUNE_SECONDS * 0.75, "it did not play the tune")
                calls, _ = traced_calls(pane.wine_log)
                self.assertEqual(calls[0], opened)
                played = [call for call in calls if call[0] == "mci" and call[1].startswith("play ")]
                self.assertEqual([(call[1], call[5]) for call in played], [(f"play {device} notify", 0)])
                self.assertEqual(calls[-1][1:2] + calls[-1][5:], (f"close {device}", 0))

    def test_mplayer_exe_imports_only_system_dlls_and_nothing_that_starts_a_program(self):
        exe = e2elib.program("mplayer")
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", e2elib.pe_headers(exe))}
        self.assertLessEqual(dlls, e2elib.SYSTEM_DLLS)
        imports = e2elib.imported_functions(exe)
        self.assertIn("mciSendStringA", imports, "the import table was not read")
        self.assertEqual([name for name in imports if e2elib.PROGRAM_STARTERS.match(name)], [])
        self.assertTrue(os.path.getsize(exe) <= 96 * 1024)


if __name__ == "__main__":
    e2elib.main()
