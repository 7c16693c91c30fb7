"""Media names that the ANSI code page cannot hold, under Wine in a UTF-8 Unix locale whose Windows
code page is 1252, with the command line reaching the program as UTF-16 (runexe starts it with
CreateProcessW, as Explorer and cmd do): a Cyrillic folder and file, a Japanese file and an emoji
file through each path of both programs, an ASCII name in a Cyrillic working folder, and settings
files saved in CP1252, in UTF-8 and in UTF-8 with a byte-order mark. Wine's mci and winmm channels
show what reaches the calls; the test player logs its command line in UTF-8."""
# e2e-timeout: 300
# e2e-lock: desktop

import os
import re
import subprocess
import tempfile
import unittest

import e2elib
import launcherlib
from e2elib import Pane, Scratch
from test_hushbox import write_midi

LOCALE = "en_US.UTF-8"
TRACE = "-all,+mci,+winmm"
INTRO = ["Every name plays"]
# (what, folder or None, stem): each becomes a .wav, a .mid and an .mp3 file.
NAMES = [("a Cyrillic folder and file", "Музыка", "Звук"), ("a Japanese file", None, "音楽"),
         ("an emoji file", None, "🎵")]


def locale_variables():
    """LANG and LC_ALL for the locale, and LOCPATH where the machine has not generated it: then it
    is made once with localedef in the build folder, which needs no root."""
    variables = {"LANG": LOCALE, "LC_ALL": LOCALE}
    have = subprocess.run(["locale", "-a"], capture_output=True, timeout=30).stdout.decode(errors="replace")
    if "en_US.utf8" in have.split():
        return variables
    root = os.path.join(e2elib.BUILD, "locale")
    target = os.path.join(root, LOCALE)
    if not os.path.isdir(target):
        os.makedirs(root, exist_ok=True)
        made = tempfile.mkdtemp(dir=root)
        result = subprocess.run(["localedef", "-i", "en_US", "-f", "UTF-8", os.path.join(made, LOCALE)],
                                capture_output=True, timeout=120)
        if result.returncode not in (0, 1) or not os.path.isdir(os.path.join(made, LOCALE)):
            raise e2elib.E2EFailure(f"localedef could not make {LOCALE} (the locales package installs its "
                                    f"sources): {result.stderr.decode(errors='replace')}")
        try:
            os.rename(os.path.join(made, LOCALE), target)
        except OSError:
            pass  # another test made it meanwhile
    variables["LOCPATH"] = root
    return variables


def environment():
    variables = locale_variables()
    variables.update({"ORV_RUNEXE_WIDE": "1", "WINEDEBUG": TRACE})
    return variables


def wine_text(escaped):
    """A wide string as Wine's trace writes it: \\XXXX for a UTF-16 unit outside ASCII."""
    units, i = [], 0
    while i < len(escaped):
        if escaped[i] == "\\" and re.match(r"[0-9a-f]{4}", escaped[i + 1:i + 5]):
            units.append(int(escaped[i + 1:i + 5], 16))
            i += 5
        elif escaped[i] == "\\":
            units.append(ord({"n": "\n", "r": "\r", "t": "\t"}.get(escaped[i + 1], escaped[i + 1])))
            i += 2
        else:
            units.append(ord(escaped[i]))
            i += 1
    return b"".join(u.to_bytes(2, "little") for u in units).decode("utf-16-le", errors="surrogatepass")


_MCI_CALL = re.compile(r'^([0-9a-f]+):trace:mci:mciSendStringW \(L"((?:[^"\\]|\\.)*)", ')
_MCI_RESULT = re.compile(r"^([0-9a-f]+):trace:mci:mciSendStringW => 1/ ([0-9A-Fa-f]+)")
_SOUND_NAME = re.compile(r'^[0-9a-f]+:trace:winmm:proc_PlaySound SoundName=L"((?:[^"\\]|\\.)*)"')
_SOUND_READ = re.compile(r"^[0-9a-f]+:trace:winmm:proc_PlaySound ParentChunk ckid=RIFF")


def traced(log_path):
    """The MCI commands as [text, result or None], the sound names, and how many sounds were read."""
    commands, sounds, read, open_call = [], [], 0, {}
    for line in e2elib.read_bytes(log_path).decode("latin-1").splitlines():
        if m := _MCI_CALL.match(line):
            open_call[m.group(1)] = [wine_text(m.group(2)), None]
            commands.append(open_call[m.group(1)])
        elif (m := _MCI_RESULT.match(line)) and m.group(1) in open_call:
            open_call.pop(m.group(1))[1] = int(m.group(2), 16)
        elif m := _SOUND_NAME.match(line):
            sounds.append(wine_text(m.group(1)))
        elif _SOUND_READ.match(line):
            read += 1
    return commands, sounds, read


def tail_of(folder, stem, extension):
    return (folder + "\\" if folder else "") + stem + extension


def run_program(test, scratch, name, tail, part, cwd=None, manifest=True):
    """One run of launcher or hushbox (a copy, its manifest switched off without manifest) on `tail`
    (text) in `cwd` (the working folder), ended with a key once the intro is shown; returns the
    pane."""
    cwd = cwd or scratch.work
    e2elib.write_bytes(os.path.join(cwd, "match.tmp"), e2elib.intro_script(0, 0, INTRO))
    exe = e2elib.program_copy(scratch, name, manifest)
    command_line = ('"' + e2elib.winpath(exe) + '" ' + tail).encode()
    pane = Pane(e2elib.case_name(test, part), cwd, command_line, limit_ms=launcherlib.LAUNCHER_LIMIT_MS,
                env=environment())
    test.addCleanup(pane.close)
    pane.wait_for_text(INTRO[0], 40)
    test.assertEqual(pane.press_until_exit(e2elib.KEY_X, timeout=40), 0)
    return pane


def media(scratch, extension):
    """Each name of NAMES as a file of that kind in the working folder; gives (what, tail) pairs."""
    made = []
    for what, folder, stem in NAMES:
        tail = tail_of(folder, stem, extension)
        path = scratch.path(*tail.split("\\"))
        if extension == ".wav":
            e2elib.write_tone(path, seconds=0.3)
        elif extension == ".mid":
            write_midi(path)
        else:
            e2elib.write_bytes(path, b"ID3")
        made.append((what, tail))
    return made


def opened(pane, tail, result=True):
    """The MCI open of tail as Wine traced it, [text, result], once it was made and, with result,
    once its result is in."""
    command = f'open "{tail}"'
    found = e2elib.wait_until(
        lambda: [c for c in traced(pane.wine_log)[0] if c[0] == command and (c[1] is not None or not result)],
        20, f"{command} in Wine's trace")
    return found[0]


def winamp_gets_every_name(test, manifest=True):
    """A configured Winamp started by launcher (a copy, its manifest switched off without manifest)
    gets each name of NAMES as written."""
    scratch = Scratch(e2elib.case_name(test))
    winamp = launcherlib.start_player(test, scratch, "winamp", windows=[(0, "Song - Winamp")])
    launcherlib.write_settings(scratch, ["WinAmpPath=" + e2elib.winpath(winamp.exe)])
    for i, (what, tail) in enumerate(media(scratch, ".mp3")):
        with test.subTest(name=what):
            run_program(test, scratch, "launcher", tail, f"winamp{i}", manifest=manifest)
            expected = e2elib.winpath(winamp.exe) + ' "' + tail + '"'
            e2elib.wait_until(lambda: len(winamp.texts("cmdline")) > i, 20, "the player's start")
            test.assertEqual(winamp.texts("cmdline")[i].encode("latin-1").decode(), expected)


def player_path_from_each_encoding(test, manifest=True):
    """A Winamp path with an accent, from a settings file in CP1252, in UTF-8 and in UTF-8 with a
    byte-order mark, starts that player."""
    for encoding, bom in (("cp1252", b""), ("utf-8", b""), ("utf-8", b"\xef\xbb\xbf")):
        part = encoding + ("-bom" if bom else "")
        with test.subTest(settings=part):
            scratch = Scratch(e2elib.case_name(test, part))
            winamp = launcherlib.start_player(test, scratch, "winamp", folder=os.path.join(scratch.players, "Música"),
                                              windows=[(0, "Song - Winamp")])
            e2elib.program_copy(scratch, "mplayer", manifest)
            line = "WinAmpPath=" + e2elib.winpath(winamp.exe) + "\r\n"
            e2elib.write_bytes(scratch.settings, bom + line.encode(encoding))
            run_program(test, scratch, "launcher", "Song.mp3", part, manifest=manifest)
            e2elib.wait_until(lambda: winamp.texts("cmdline"), 20, "the configured player's start")
            test.assertEqual(winamp.texts("cmdline")[0].encode("latin-1").decode(),
                             e2elib.winpath(winamp.exe) + ' "Song.mp3"')


class Names(unittest.TestCase):
    def run_program(self, scratch, name, tail, part, cwd=None):
        return run_program(self, scratch, name, tail, part, cwd)

    def media(self, scratch, extension):
        return media(scratch, extension)

    def test_the_wave_branch_of_both_programs_gets_the_whole_name(self):
        for program in ("launcher", "hushbox"):
            scratch = Scratch(e2elib.case_name(self, program))
            for i, (what, tail) in enumerate(self.media(scratch, ".wav")):
                with self.subTest(program=program, name=what):
                    pane = self.run_program(scratch, program, tail, f"{program}{i}")
                    _, sounds, read = traced(pane.wine_log)
                    self.assertEqual(sounds, [tail])
                    self.assertEqual(read, 1, "the wave file was not read")

    def test_hushbox_and_the_companion_open_the_whole_name_through_mci(self):
        for program in ("hushbox", "launcher"):
            scratch = Scratch(e2elib.case_name(self, program))
            # launcher's default row starts the companion beside it.
            e2elib.program_copy(scratch, "mplayer")
            for i, (what, tail) in enumerate(self.media(scratch, ".mid")):
                with self.subTest(program=program, name=what):
                    pane = self.run_program(scratch, program, tail, f"{program}{i}")
                    self.assertEqual(opened(pane, tail)[1], 0, f"the open failed: {traced(pane.wine_log)[0]}")

    def test_a_configured_winamp_gets_the_whole_name(self):
        winamp_gets_every_name(self)

    def test_an_ascii_name_plays_inside_a_cyrillic_working_folder(self):
        scratch = Scratch(e2elib.case_name(self))
        folder = os.path.join(scratch.top, "Музыка")
        write_midi(os.path.join(folder, "tune.mid"))
        e2elib.write_tone(os.path.join(folder, "tone.wav"), seconds=0.3)
        pane = self.run_program(scratch, "hushbox", "tune.mid", "mci", cwd=folder)
        self.assertIn(['open "tune.mid"', 0], traced(pane.wine_log)[0])
        pane = self.run_program(scratch, "launcher", "tone.wav", "wave", cwd=folder)
        self.assertEqual(traced(pane.wine_log)[1:], (["tone.wav"], 1), "the wave file was not read")

    def test_a_player_path_with_an_accent_works_from_a_settings_file_in_each_encoding(self):
        player_path_from_each_encoding(self)


if __name__ == "__main__":
    e2elib.main()
