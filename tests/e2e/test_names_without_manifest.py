"""The names of test_names.py on copies of the programs whose UTF-8 manifest is switched off, as
Windows 10 before 1903 ignores it: the programs run in code page 1252 and still hand every name to
the system as written, since they reach the wave call, MCI and the player's start through the wide
calls. Wine's multimedia file layer turns even a wide name into the ANSI code page before it opens
the file, so under Wine the wave call and MCI then cannot open a name outside it; what is checked is
the name that reaches the call. The players start with the name as written."""
# e2e-timeout: 300
# e2e-lock: desktop

import os
import shutil
import unittest

import e2elib
from e2elib import Scratch
from test_hushbox import write_midi
from test_names import (locale_variables, media, opened, player_path_from_each_encoding, run_program, traced,
                        winamp_gets_every_name)


class NamesWithoutManifest(unittest.TestCase):
    def run_copy(self, scratch, name, tail, part, cwd=None):
        return run_program(self, scratch, name, tail, part, cwd, manifest=False)

    def test_a_copy_with_its_manifest_switched_off_runs_in_code_page_1252(self):
        scratch = Scratch(e2elib.case_name(self))
        os.makedirs(scratch.programs, exist_ok=True)
        pages = {}
        for honoured in (True, False):
            copy = os.path.join(scratch.programs, f"codepage-{honoured}.exe")
            shutil.copyfile(e2elib.tool("codepage"), copy)
            if not honoured:
                e2elib.without_manifest(copy)
            result = e2elib.run_wine([copy], env=locale_variables())
            pages[honoured] = result.stdout.decode(errors="replace").strip()
        self.assertEqual(pages, {True: "65001", False: "1252"})
        for program in ("launcher", "hushbox", "mplayer"):
            copy = e2elib.read_bytes(e2elib.program_copy(scratch, program, manifest=False))
            self.assertEqual(copy.count(e2elib.MANIFEST_IGNORED), 1, program)
            self.assertEqual(len(copy), os.path.getsize(e2elib.program(program)), program)

    def test_the_wave_call_of_both_programs_gets_every_name_as_written(self):
        for program in ("launcher", "hushbox"):
            scratch = Scratch(e2elib.case_name(self, program))
            for i, (what, tail) in enumerate(media(scratch, ".wav")):
                with self.subTest(program=program, name=what):
                    pane = self.run_copy(scratch, program, tail, f"{program}{i}")
                    self.assertEqual(traced(pane.wine_log)[1], [tail])

    def test_mci_of_hushbox_and_the_companion_gets_every_name_as_written(self):
        for program in ("hushbox", "launcher"):
            scratch = Scratch(e2elib.case_name(self, program))
            e2elib.program_copy(scratch, "mplayer", manifest=False)
            for i, (what, tail) in enumerate(media(scratch, ".mid")):
                with self.subTest(program=program, name=what):
                    # Wine's MIDI device may never answer an open of a name it cannot narrow.
                    opened(self.run_copy(scratch, program, tail, f"{program}{i}"), tail, result=False)

    def test_an_ascii_name_inside_a_cyrillic_working_folder_reaches_mci_and_the_wave_call(self):
        scratch = Scratch(e2elib.case_name(self))
        folder = os.path.join(scratch.top, "Музыка")
        write_midi(os.path.join(folder, "tune.mid"))
        e2elib.write_tone(os.path.join(folder, "tone.wav"), seconds=0.3)
        opened(self.run_copy(scratch, "hushbox", "tune.mid", "mci", cwd=folder), "tune.mid", result=False)
        pane = self.run_copy(scratch, "launcher", "tone.wav", "wave", cwd=folder)
        self.assertEqual(traced(pane.wine_log)[1], ["tone.wav"])

    def test_a_configured_winamp_starts_with_every_name_as_written(self):
        winamp_gets_every_name(self, manifest=False)

    def test_a_player_path_with_an_accent_works_from_a_settings_file_in_each_encoding(self):
        player_path_from_each_encoding(self, manifest=False)


if __name__ == "__main__":
    e2elib.main()
