"""hushbox under Wine: a real MIDI file through MCI, a wave file through the wave-sound call, and a
settings file that it must leave alone. Wine's mci and winmm debug channels, switched on for one
run, show the command strings and sound calls that reach the system; the sound itself goes
nowhere, since the machine has no sound card and Wine no MIDI synthesizer."""
# e2e-timeout: 120

import codecs
import os
import re
import struct
import time
import unittest

import e2elib
from e2elib import Pane, Player, Scratch

# The trace channels of one run: MCI command strings with their results, and the sound calls.
TRACE = "-all,+mci,+winmm"

YELLOW_ON_BLUE = 0x1E


def write_midi(path, notes=4):
    """A standard MIDI file of one track: a few quarter notes, about two seconds."""
    events = b"\x00\xc0\x00"  # a piano
    for i in range(notes):
        events += b"\x00\x90" + bytes([60 + i, 100]) + b"\x60\x80" + bytes([60 + i, 0])
    events += b"\x00\xff\x2f\x00"
    e2elib.write_bytes(path, b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" +
                       struct.pack(">I", len(events)) + events)


def command_line(scratch, tail):
    return b'"' + e2elib.winpath(e2elib.program_copy(scratch, "hushbox")).encode() + b'" ' + tail


# ---- What Wine's trace says the program asked of the system.

_MCI_CALL = re.compile(r'^([0-9a-f]{4,}):trace:mci:mciSendString[AW] \(L?"((?:[^"\\]|\\.)*)", '
                       r'([0-9A-Fa-f]+), (\d+), ([0-9A-Fa-f]+)\)$')
_MCI_RESULT = re.compile(r"^([0-9a-f]{4,}):trace:mci:mciSendString[AW] => 1/ ([0-9A-Fa-f]+)")
_PLAY_SOUND = re.compile(r"^([0-9a-f]{4,}):trace:winmm:MULTIMEDIA_PlaySound pszSound='([0-9A-Fa-f]+)' "
                         r"hmod=[0-9A-Fa-f]+ fdwSound=([0-9A-Fa-f]+)")
_SOUND_NAME = re.compile(r'^[0-9a-f]{4,}:trace:winmm:proc_PlaySound SoundName=L"((?:[^"\\]|\\.)*)"')
# An open by command (mciSendCommandW with MCI_OPEN): the element and the alias it was given.
_MCI_COMMAND = re.compile(r"^([0-9a-f]{4,}):trace:mci:mciSendCommandW \([0-9A-Fa-f]+, (\w+), ([0-9A-Fa-f]+), ")
_MCI_OPEN_ELEMENT = re.compile(r'^([0-9a-f]{4,}):trace:mci:MCI_Open lpstrElementName=L"((?:[^"\\]|\\.)*)"')
_MCI_OPEN_ALIAS = re.compile(r'^([0-9a-f]{4,}):trace:mci:MCI_Open Alias=L"((?:[^"\\]|\\.)*)"')
_MCI_COMMAND_RESULT = re.compile(r"^([0-9a-f]{4,}):trace:mci:mciSendCommandW => ([0-9A-Fa-f]+)")


def _unescape(text):
    return codecs.decode(text.encode("latin-1"), "unicode_escape")


def traced_calls(log_path):
    """The calls in the order they were made: ("mci", text, buffer, length, callback, result) with
    result None when Wine traced none, ("command", message, flags hex, element, alias, result) for
    mciSendCommandW, and ("sound", name is null, flags) for sndPlaySoundW. Also the names that
    Wine's sound thread looked for."""
    calls, names, open_call, open_command = [], [], {}, {}
    for line in e2elib.read_bytes(log_path).decode("latin-1").splitlines():
        m = _MCI_COMMAND.match(line)
        if m:
            call = ["command", m.group(2), int(m.group(3), 16), None, None, None]
            calls.append(call)
            open_command[m.group(1)] = call
            continue
        for pattern, field in ((_MCI_OPEN_ELEMENT, 3), (_MCI_OPEN_ALIAS, 4)):
            m = pattern.match(line)
            if m and open_command.get(m.group(1)) is not None:
                open_command[m.group(1)][field] = _unescape(m.group(2))
        m = _MCI_COMMAND_RESULT.match(line)
        if m and open_command.get(m.group(1)) is not None:
            open_command.pop(m.group(1))[5] = int(m.group(2), 16)
            continue
        m = _MCI_CALL.match(line)
        if m:
            thread, text, buffer, length, callback = m.groups()
            call = ["mci", _unescape(text), int(buffer, 16), int(length), int(callback, 16), None]
            calls.append(call)
            open_call[thread] = call
            continue
        m = _MCI_RESULT.match(line)
        if m and open_call.get(m.group(1)) is not None:
            open_call.pop(m.group(1))[5] = int(m.group(2), 16)
            continue
        m = _PLAY_SOUND.match(line)
        if m:
            calls.append(["sound", int(m.group(2), 16) == 0, int(m.group(3), 16)])
            continue
        m = _SOUND_NAME.match(line)
        if m:
            names.append(_unescape(m.group(1)))
    if not calls:
        raise e2elib.E2EFailure(f"Wine traced no MCI or sound call at all (WINEDEBUG={TRACE}); its log "
                                f"{log_path} begins:\n" + e2elib.read_bytes(log_path).decode("latin-1")[:2000])
    return [tuple(c) for c in calls], names


def mci(text, result=None):
    """One MCI command as the program must send it: no return buffer, length 0, no callback."""
    return ("mci", text, 0, 0, 0, result)


def mci_open(element, result=0):
    """An open by command, MCI_OPEN with MCI_OPEN_ELEMENT and MCI_OPEN_ALIAS, under the alias "media"."""
    return ("command", "MCI_OPEN", 0x600, element, "media", result)


STOP_SOUND = ("sound", True, 1)  # a null sound name with SND_ASYNC


class Hushbox(unittest.TestCase):
    def start(self, scratch, tail, env=None):
        pane = Pane(e2elib.case_name(self), scratch.work, command_line(scratch, tail), limit_ms=90000, env=env)
        self.addCleanup(pane.close)
        return pane

    def test_a_midi_file_plays_through_mci_under_its_quoted_name_while_s_cuts_the_intro_short(self):
        scratch = Scratch(e2elib.case_name(self))
        write_midi(scratch.path("tune.mid"))
        # Single-letter pieces of 2e9 loop iterations each (about a second on a current PC), and
        # 80 of them, so that an intro that ignored the skip key would run far past the bound below.
        letters = "abcdefghijklmnopqrstuvwxyz"
        intro = [" ".join(letters[:20]), " ".join(letters[:20]).upper(), " ".join(letters[6:]),
                 " ".join(letters[6:]).upper()]
        e2elib.write_bytes(scratch.path("match.tmp"), e2elib.intro_script(1000, 1600000, intro))
        pane = self.start(scratch, b"tune.mid", env={"WINEDEBUG": TRACE})

        pane.wait_for_screen(lambda screen: screen.startswith("a"), 30, "the first piece of the intro")
        first = time.monotonic()
        e2elib.wait_until(lambda: pane.screen().startswith("a b"), 30,
                          lambda: f"the second piece; the pane shows:\n{pane.last_screen}", interval=0.02)
        piece = time.monotonic() - first
        self.assertNotIn(intro[-1], pane.screen(), "the intro ran without its pauses")
        pane.send_key(e2elib.KEY_S)
        # After s only the pause under way runs out; the rest of the intro, some 75 pieces more,
        # follows at once, and no key is waited for.
        bound = 4 * piece + 8
        self.assertEqual(pane.wait_exit(bound), 0)

        self.assertEqual(pane.rows()[:len(intro)], intro)
        self.assertEqual(pane.attributes_of(intro[0]), [YELLOW_ON_BLUE] * len(intro[0]))
        self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), b" 5 \r\n")
        self.assertFalse(os.path.exists(scratch.settings), "hushbox created a settings file")

        calls, _ = traced_calls(pane.wine_log)
        # The MIDI device took the file: open, play and close all succeeded under the quoted name.
        self.assertEqual(calls, [mci('open "tune.mid"', 0), mci('play "tune.mid"', 0),
                                 mci('close "tune.mid"', 0), STOP_SOUND])

    def test_names_that_mci_would_misread_reach_the_device_as_their_files(self):
        # (case, file, tail, the calls)
        cases = [
            ("a '!' in the folder and the name", "Wham!/Yeah!.mid", b"Wham!\\Yeah!.mid",
             [mci_open("Wham!\\Yeah!.mid"), mci("play media", 0), mci("close media", 0)]),
            ("a trailing blank", "tune.mid", b"tune.mid ",
             [mci('open "tune.mid"', 0), mci('play "tune.mid"', 0), mci('close "tune.mid"', 0)]),
        ]
        for case, file, tail, expected in cases:
            with self.subTest(case):
                scratch = Scratch(e2elib.case_name(self, case))
                write_midi(scratch.path(*file.split("/")))
                e2elib.write_bytes(scratch.path("match.tmp"), e2elib.intro_script(10, 0, ["Named"]))
                pane = Pane(e2elib.case_name(self, case), scratch.work, command_line(scratch, tail), limit_ms=90000,
                            env={"WINEDEBUG": TRACE})
                self.addCleanup(pane.close)
                pane.wait_for_text("Named", 30)
                self.assertEqual(pane.press_until_exit(e2elib.KEY_X, timeout=30), 0)
                calls, _ = traced_calls(pane.wine_log)
                self.assertEqual(calls, expected + [STOP_SOUND])

    def test_a_wave_file_in_capitals_plays_through_the_wave_call_and_is_still_closed_through_mci(self):
        scratch = Scratch(e2elib.case_name(self))
        e2elib.write_tone(scratch.path("Tone.WAV"), seconds=0.3)
        e2elib.write_bytes(scratch.path("match.tmp"), e2elib.intro_script(10, 0, ["Wave intro"]))
        pane = self.start(scratch, b"Tone.WAV", env={"WINEDEBUG": TRACE})
        pane.wait_for_text("Wave intro", 30)
        self.assertEqual(pane.press_until_exit(e2elib.KEY_X, timeout=30), 0)
        self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), b" 2 \r\n")

        calls, names = traced_calls(pane.wine_log)
        # No device is open under that name, so the close fails; Wine traces no result for it.
        self.assertEqual(calls, [("sound", False, 1), mci('close "Tone.WAV"'), STOP_SOUND])
        self.assertEqual(names, ["Tone.WAV"])

    def test_a_settings_file_naming_players_starts_none_of_them_and_stays_as_it_was(self):
        scratch = Scratch(e2elib.case_name(self))
        players = [Player(scratch.players, name, exit_at_once=True) for name in ("winamp", "realplay")]
        # The programs that a bare "mplayer" would find: beside the program, and in the working folder.
        players.append(Player(scratch.programs, "mplayer", exit_at_once=True))
        players.append(Player(scratch.work, "mplayer", exit_at_once=True))
        settings = (f"WinAmpPath={e2elib.winpath(players[0].exe)}\r\n"
                    f"RealPlayerPath={e2elib.winpath(players[1].exe)}\r\n").encode()
        e2elib.write_bytes(scratch.settings, settings)
        e2elib.write_bytes(scratch.path("match.tmp"), e2elib.intro_script(10, 0, ["Nothing else runs"]))
        # No such file: open and play fail without a word, and the intro runs all the same.
        pane = self.start(scratch, b"song.mp3")
        pane.wait_for_text("Nothing else runs", 30)
        # Time for a player that had been started to log its start.
        time.sleep(2)
        self.assertEqual(pane.press_until_exit(e2elib.KEY_X, timeout=30), 0)
        time.sleep(1)
        for player in players:
            self.assertEqual(player.events(), [], f"{os.path.basename(player.exe)} was started")
        self.assertEqual(e2elib.read_bytes(scratch.settings), settings)
        self.assertEqual(e2elib.read_bytes(scratch.path("match.tmp")), b" 2 \r\n")

    def test_hushbox_exe_imports_nothing_that_starts_a_program_and_stays_within_96_kib(self):
        exe = e2elib.program("hushbox")
        self.assertLessEqual(os.path.getsize(exe), 96 * 1024)
        imports = e2elib.imported_functions(exe)
        self.assertIn("mciSendStringW", imports, "the import table was not read")
        self.assertEqual([name for name in imports if e2elib.PROGRAM_STARTERS.match(name)], [])


if __name__ == "__main__":
    e2elib.main()
