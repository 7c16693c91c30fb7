"""The test player that stands in for outside players and bystander windows: it logs how it was
started, shows the windows it is told to, and answers close requests, or, hung, does not."""
# e2e-timeout: 120
# e2e-lock: desktop

import unittest

import e2elib
from e2elib import Player, Scratch


class TestPlayer(unittest.TestCase):
    def test_testplayer_logs_its_start_and_windows_and_answers_close_requests(self):
        scratch = Scratch(e2elib.case_name(self))
        player = Player(scratch.players, "player", windows=[(0, "Song - Winamp"), (300, "Song (playing)")])
        self.addCleanup(player.stop)
        player.start(["/play", "x.mp3"])
        player.wait_for("window", "Song (playing)")
        titles = [title for _, _, _, _, title in e2elib.list_windows()]
        self.assertIn("Song - Winamp", titles)
        self.assertIn("Song (playing)", titles)
        self.assertEqual(e2elib.run_wine([e2elib.tool("winlist"), "close", "(playing)"]).returncode, 0)
        player.wait_for("close", "Song (playing)")
        self.assertEqual(e2elib.run_wine([e2elib.tool("winlist"), "close", "- Winamp"]).returncode, 0)
        player.wait_for("exit", "closed")
        self.assertTrue(player.texts("cmdline")[0].endswith('player.exe" /play x.mp3'), player.events())
        self.assertEqual(player.texts("show"), ["-1"])

    def test_a_hung_testplayer_leaves_a_close_request_unanswered(self):
        scratch = Scratch(e2elib.case_name(self))
        player = Player(scratch.players, "hung", windows=[(0, "Hung player")], hang=True, lifetime_ms=20000)
        self.addCleanup(player.stop)
        player.start()
        player.wait_for("hang")
        self.assertEqual(e2elib.run_wine([e2elib.tool("winlist"), "close", "Hung player"]).returncode, 2)
        self.assertEqual(player.texts("close"), [])



if __name__ == "__main__":
    e2elib.main()
