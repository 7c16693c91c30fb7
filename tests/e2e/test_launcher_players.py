"""launcher with outside players under Wine: which player a tail starts and with what command
line, the wait for a configured player's window, the close requests after the intro (and the
windows that they leave alone), the settings file that a lookup creates, and Ctrl+C as a key."""
# e2e-timeout: 150
# e2e-lock: desktop

import os
import time
import unittest

import e2elib
import launcherlib
from e2elib import Scratch

INTRO = ["The intro, while the player plays"]
NO_CURRENT_FOLDER = "NoDefaultCurrentDirectoryInExePath"


def intro_shown(pane):
    return INTRO[0] in pane.screen()


class LauncherPlayers(unittest.TestCase):
    def test_the_winamp_row_quotes_the_tail_waits_for_a_late_window_and_closes_winamp_then_playing(self):
        scratch = Scratch(e2elib.case_name(self))
        winamp = launcherlib.start_player(self, scratch, "winamp",
                                          windows=[(4000, "Song - Winamp"), (4000, "Song.MP3 (playing)")])
        launcherlib.write_settings(scratch, ["RealPlayerPath=Z:\\nowhere\\realplay.exe",
                                             "WinAmpPath=" + e2elib.winpath(winamp.exe)])
        tail = b"D:\\My Music\\Song.MP3"
        pane = launcherlib.start_launcher(self, scratch, tail, INTRO)

        # The intro waits for the player's window, which shows four seconds after its start.
        launcherlib.time_of(lambda: intro_shown(pane), 18, lambda: "the intro" + pane.state())
        self.assertIn("Song - Winamp", winamp.texts("window"), "the intro began before the player's window showed")
        self.assertEqual(winamp.texts("cmdline"), [e2elib.winpath(winamp.exe) + ' "' + tail.decode() + '"'])
        self.assertEqual(winamp.texts("show"), ["6"])

        # Windows that name the sibling program or the intros match both markers and are left alone.
        bystander = launcherlib.start_player(self, scratch, "bystander",
                                             windows=[(0, "hushbox - Winamp (playing)"),
                                                      (0, "Old intros (playing) - Winamp")])
        winamp.wait_for("window", "Song.MP3 (playing)")
        bystander.start()
        bystander.wait_for("window", "Old intros (playing) - Winamp")
        launcherlib.wait_for_intro_end(self, pane, scratch)
        self.assertEqual(winamp.texts("close"), [], "a close request came before the closing key")

        titles = [title for _, _, _, _, title in e2elib.list_windows()]
        self.assertLess(titles.index("hushbox - Winamp (playing)"), titles.index("Song - Winamp"),
                        f"the bystanders must come first in enumeration order to be passed over: {titles}")
        pane.send_key(e2elib.KEY_ENTER)
        self.assertEqual(pane.wait_exit(), 0)
        self.assertEqual(bystander.texts("close"), [], "a window naming hushbox or the intros got a close request")
        self.assertEqual(winamp.texts("close"), ["Song - Winamp", "Song.MP3 (playing)"])

    def test_the_realplayer_row_passes_the_tail_as_written_and_closes_one_realplayer_window(self):
        scratch = Scratch(e2elib.case_name(self))
        real = launcherlib.start_player(self, scratch, "realplay",
                                        windows=[(0, "RealPlayer: news one"), (0, "RealPlayer: news two"),
                                                 (0, "News - Winamp (playing)")])
        launcherlib.write_settings(scratch, ["WinAmpPath=Z:\\nowhere\\winamp.exe",
                                             "RealPlayerPath=" + e2elib.winpath(real.exe)])
        tail = b"D:\\News Clips\\Evening.RM"
        pane = launcherlib.start_launcher(self, scratch, tail, INTRO)

        launcherlib.wait_for_intro_end(self, pane, scratch)
        self.assertEqual(real.texts("cmdline"), [e2elib.winpath(real.exe) + " " + tail.decode()])
        self.assertEqual(real.texts("show"), ["6"])
        pane.send_key(e2elib.KEY_ENTER)
        self.assertEqual(pane.wait_exit(), 0)
        closed = real.texts("close")
        self.assertEqual(len(closed), 1, closed)
        self.assertTrue(closed[0].startswith("RealPlayer: news"), closed)

    def test_the_default_command_starts_the_mplayer_beside_launcher_never_the_working_folders_without_a_watch(self):
        # (case, tail, settings file lines or None for none, window-show value, close requests)
        cases = [
            ("an avi tail", b"Movies\\Clip.AVI", None, 10, []),
            ("an mp3 tail and no settings file", b"Clip.mp3", None, 6, ["Clip - Winamp", "Clip (playing)"]),
            ("an rm tail whose row has no path", b"clip.rm", ["WinAmpPath=Z:\\nowhere\\winamp.exe"], 6,
             ["RealPlayer: Clip"]),
            ("an empty tail", b"", None, 6, []),
        ]
        for case, tail, settings, show, closes in cases:
            with self.subTest(case):
                scratch = Scratch(e2elib.case_name(self, case[:16]))
                # Late windows: a watch that ran would hold the intro back until they showed.
                mplayer = launcherlib.start_player(self, scratch, "mplayer", folder=scratch.programs, windows=[
                    (4000, "RealPlayer: Clip"), (4000, "Clip - Winamp"), (4000, "Clip (playing)")],
                    env_names=[NO_CURRENT_FOLDER, "ORV_MARK"])
                # One planted beside the script, which the start must pass over.
                planted = launcherlib.start_player(self, scratch, "mplayer", folder=scratch.work)
                if settings is not None:
                    launcherlib.write_settings(scratch, settings)
                before = e2elib.read_bytes(scratch.settings) if settings is not None else None
                pane = launcherlib.start_launcher(self, scratch, tail, INTRO, part=case[:16], env={"ORV_MARK": "kept"})

                launcherlib.time_of(lambda: intro_shown(pane), 15, lambda: "the intro" + pane.state())
                self.assertEqual(mplayer.texts("window"), [], "the intro waited for the player's window")
                self.assertEqual(mplayer.texts("cmdline"), ["mplayer /play /close " + tail.decode()])
                self.assertEqual(mplayer.texts("show"), [str(show)])
                # The player's environment is launcher's, without the variable that kept its search
                # out of the working folder.
                self.assertEqual(mplayer.texts("env"), [NO_CURRENT_FOLDER + " unset", "ORV_MARK=kept"])
                mplayer.wait_for("window", "Clip (playing)")
                pane.send_key(e2elib.KEY_ENTER)
                self.assertEqual(pane.wait_exit(), 0)
                self.assertEqual(mplayer.texts("close"), closes)
                self.assertEqual(planted.events(), [], "the mplayer.exe in the working folder was started")
                if case.startswith("an mp3"):
                    self.assertEqual(e2elib.read_bytes(scratch.settings), b"", "the lookup leaves an empty file")
                elif before is None:
                    self.assertFalse(os.path.exists(scratch.settings), "a tail without a lookup made a settings file")
                else:
                    self.assertEqual(e2elib.read_bytes(scratch.settings), before)

    def test_an_mplayer_in_the_working_folder_alone_is_not_started(self):
        scratch = Scratch(e2elib.case_name(self))
        planted = launcherlib.start_player(self, scratch, "mplayer", folder=scratch.work, exit_at_once=True)
        pane = launcherlib.start_launcher(self, scratch, b"tune.mid", INTRO)
        launcherlib.wait_for_intro_end(self, pane, scratch)
        # Time for a player that had been started to log its start.
        time.sleep(2)
        pane.send_key(e2elib.KEY_ENTER)
        self.assertEqual(pane.wait_exit(), 0)
        self.assertEqual(planted.events(), [], "the mplayer.exe in the working folder was started")

    def test_a_configured_path_with_blanks_starts_that_program_and_not_the_one_named_by_its_first_word(self):
        # The process start completes a name without its ".exe", so that one is quoted too.
        for case, ending in [("exe", ""), ("no-exe", ".exe")]:
            with self.subTest(case):
                scratch = Scratch(e2elib.case_name(self, case))
                winamp = launcherlib.start_player(self, scratch, "amp",
                                                  folder=os.path.join(scratch.players, "My Tools"),
                                                  windows=[(0, "Song - Winamp")])
                # What the process start would try first for the unquoted path.
                planted = launcherlib.start_player(self, scratch, "My", windows=[(0, "Song - Winamp")])
                program = e2elib.winpath(winamp.exe).removesuffix(ending)
                launcherlib.write_settings(scratch, ["WinAmpPath=" + program])
                pane = launcherlib.start_launcher(self, scratch, b"Song.mp3", INTRO, part=case)

                launcherlib.wait_for_intro_end(self, pane, scratch)
                self.assertEqual(winamp.texts("cmdline"), ['"' + program + '" "Song.mp3"'])
                pane.send_key(e2elib.KEY_ENTER)
                self.assertEqual(pane.wait_exit(), 0)
                winamp.wait_for("close", "Song - Winamp")
                self.assertEqual(planted.events(), [], "My.exe beside the folder My Tools was started")

    def test_a_wav_tail_plays_itself_starts_no_player_and_makes_no_settings_file(self):
        for case, tail in [("capitals", b"TONE.WAV"), ("a folder name", b"Sounds.wav\\Song.mp3")]:
            with self.subTest(case):
                scratch = Scratch(e2elib.case_name(self, case))
                e2elib.write_tone(scratch.path("tone.wav"), seconds=0.5)
                mplayer = e2elib.Player(scratch.work, "mplayer", windows=[(0, "mplayer")])
                self.addCleanup(mplayer.stop)
                bystander = launcherlib.start_player(self, scratch, "bystander",
                                                     windows=[(0, "RealPlayer: Song - Winamp (playing)")])
                bystander.start()
                bystander.wait_for("window")
                pane = launcherlib.start_launcher(self, scratch, tail, INTRO, part=case)

                launcherlib.wait_for_intro_end(self, pane, scratch)
                pane.send_key(e2elib.KEY_ENTER)
                self.assertEqual(pane.wait_exit(), 0)
                self.assertEqual(mplayer.events(), [], "a .wav tail started the default player")
                self.assertFalse(os.path.exists(scratch.settings), "a .wav tail made a settings file")
                self.assertEqual(bystander.texts("close"), [], "a .wav tail sent a close request")

    def test_ctrl_c_is_an_ordinary_key_that_neither_ends_nor_skips_the_intro_and_ends_its_key_wait(self):
        scratch = Scratch(e2elib.case_name(self))
        winamp = launcherlib.start_player(self, scratch, "winamp", windows=[(0, "Song - Winamp")])
        launcherlib.write_settings(scratch, ["WinAmpPath=" + e2elib.winpath(winamp.exe)])
        lines = [f"line {n} of the intro" for n in range(1, 5)]
        pane = launcherlib.start_launcher(self, scratch, b"Song.mp3", lines, calibration=launcherlib.LONG_LINE_PAUSE)

        # Ctrl+C during the intro is read and dropped: the text goes on, pauses and all.
        launcherlib.time_of(lambda: lines[0] in pane.screen(), 20, lambda: "the intro" + pane.state())
        pane.send_key(e2elib.KEY_CTRL_C)
        e2elib.wait_until(lambda: pane.keys_taken() == 1, 5, "runexe to inject Ctrl+C")
        self.assertNotIn(lines[-1], pane.screen(), "the intro was over before Ctrl+C arrived")
        launcherlib.wait_for_intro_end(self, pane, scratch, timeout=60)
        self.assertEqual(pane.rows()[:len(lines)], lines)
        launcherlib.assert_stays_running(self, pane, 1.5, "the intro's closing key wait has had no key yet")
        self.assertEqual(winamp.texts("close"), [])

        # Ctrl+C at the key wait is the key: the closing phase follows, and the exit code is 0.
        pane.send_key(e2elib.KEY_CTRL_C)
        self.assertEqual(pane.wait_exit(), 0)
        self.assertEqual(winamp.texts("close"), ["Song - Winamp"])


if __name__ == "__main__":
    e2elib.main()
