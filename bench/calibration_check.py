#!/usr/bin/env python3
"""The intro's calibration end to end under Wine: `introkit calibrate PACE CPS` measures the machine,
an intro script gets its value as the second line, and launcher.exe shows the script's text in a
tmux pane. The rate at which the text appears, taken over the whole text (from the first word's
appearance to the last one's, so every word's pause but the last counts), must be the asked
characters per second within 10%. Characters are the ones that carry pauses: the blank after each
word adds none. Prints benchmark rows "| name | figure | target | verdict |"; run by bench/calibration.sh
(or directly: it re-runs itself through tests/e2e/run-suite)."""

import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import e2elib  # noqa: E402

PACE = int(os.environ.get("ORV_CALIBRATION_PACE", "1000"))
CPS = float(os.environ.get("ORV_CALIBRATION_CPS", "40"))
WORDS = int(os.environ.get("ORV_CALIBRATION_WORDS", "40"))
WORD_LENGTH = 10
TOLERANCE = 0.10
WIDTH = 80
TRIALS = int(os.environ.get("ORV_CALIBRATION_TRIALS", "5"))
POLL = 0.02  # seconds between looks at the pane: 0.4% of a 10 s text at worst


def say(text):
    print(f"calibration_check: {text}", file=sys.stderr)


def calibrate():
    """Runs introkit calibrate; gives (the value's text, iterations per second, the full report)."""
    # Standard error goes to a file, not a pipe: the Wine processes that the first program of a session
    # starts (services, explorer) inherit it and would hold a pipe open long after introkit has ended.
    command = ["wine", e2elib.program("introkit"), "calibrate", str(PACE), f"{CPS:g}"]
    with tempfile.TemporaryFile() as errors:
        try:
            result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=errors,
                                    timeout=60)
        except subprocess.TimeoutExpired:
            raise e2elib.E2EFailure("introkit calibrate did not end within 60 s")
        errors.seek(0)
        messages = errors.read().decode("latin-1")
    report = e2elib.introkit_unwrapped(result.stdout.decode("latin-1"))
    if result.returncode != 0:
        raise e2elib.E2EFailure(f"introkit calibrate ended with {result.returncode}: {messages}")
    value = re.search(r'second line of the script\): (\S+)', report)
    rate = re.search(r"runs (\d+) busy-loop iterations per second", report)
    if not value or not rate:
        raise e2elib.E2EFailure(f"introkit calibrate printed no value and rate:\n{report}")
    return value.group(1), int(rate.group(1)), report


def letters_shown(rows):
    """The characters of the text on the console so far, blanks left out."""
    return sum(1 for row in rows for c in row if c != " ")


def timed_intro(value):
    """Runs launcher.exe on a one-line script with this calibration value; gives the characters that
    paused and the seconds from the first word's appearance to the last one's."""
    words = [chr(ord("a") + i % 26) * WORD_LENGTH for i in range(WORDS)]
    total = WORDS * WORD_LENGTH
    scratch = e2elib.Scratch("calibration_check")
    e2elib.write_bytes(scratch.path("match.tmp"), e2elib.intro_script(PACE, value, [" ".join(words)]))
    e2elib.write_tone(scratch.path("tone.wav"), seconds=0.2)
    command_line = b'"' + e2elib.winpath(e2elib.program("launcher")).encode() + b'" tone.wav'
    expected_seconds = total / CPS
    pane = e2elib.Pane("calibration_check", scratch.work, command_line, width=WIDTH,
                       limit_ms=int((expected_seconds * 3 + 60) * 1000))
    try:
        # The time each count of shown characters was first seen.
        first_seen = {}
        deadline = time.monotonic() + expected_seconds * 3 + 20
        while True:
            shown = letters_shown(pane.rows())
            now = time.monotonic()
            if shown and shown not in first_seen:
                first_seen[shown] = now
            if shown >= total or pane.exited():
                break
            if now >= deadline:
                raise e2elib.E2EFailure(f"the text did not finish in time: {shown} of {total} characters shown")
            time.sleep(POLL)
        if shown < total:
            raise e2elib.E2EFailure(f"the program ended with {shown} of {total} characters shown:\n"
                                    f"{pane.last_screen}")
        code = pane.press_until_exit(e2elib.KEY_X, timeout=expected_seconds + 30)
        if code != 0:
            raise e2elib.E2EFailure(f"launcher ended with exit code {code}")
    finally:
        pane.close()
    # The last word's pause comes after it is shown.
    return total - WORD_LENGTH, first_seen[total] - first_seen[min(first_seen)]


def main():
    if os.environ.get("ORV_E2E_SUITE") != "1":
        os.execv(e2elib.RUN_SUITE, [e2elib.RUN_SUITE, sys.executable] + sys.argv)

    # This machine's speed drifts (a shared virtual machine runs at what its host leaves it), so each
    # trial calibrates right before its intro and the median trial is the figure.
    trials = []
    for trial in range(TRIALS):
        value, rate, report = calibrate()
        if trial == 0:
            say("introkit calibrate said:\n" + report.rstrip())
        paused, seconds = timed_intro(value)
        ratio = paused / seconds / CPS
        say(f"trial {trial + 1}: {rate} iterations/s, value {value}, {paused} characters in {seconds:.2f} s: "
            f"{ratio:.3f}x the asked rate")
        trials.append((ratio, rate, value, seconds, paused))
    trials.sort()
    ratio, rate, value, seconds, paused = trials[len(trials) // 2]
    met = abs(ratio - 1.0) <= TOLERANCE
    rates = ", ".join(f"{t[1]:.3g}" for t in trials)
    print(f"| BusyDelay iterations per second under Wine (introkit calibrate, Windows build; trials: {rates}) "
          f"| {rate:.3g} /s | - | - |")
    print(f"| Calibrated intro under Wine: pace {PACE} at {CPS:g} chars/s, value {value}, {paused} characters in "
          f"{seconds:.2f} s (median of {TRIALS}: {', '.join(f'{t[0]:.3f}x' for t in trials)}) "
          f"| {paused / seconds:.2f} chars/s ({ratio:.3f}x) | 1.0x within 10% | {'met' if met else 'missed'} |")


if __name__ == "__main__":
    try:
        main()
    except e2elib.E2EFailure as failure:
        say(str(failure))
        print("| Calibrated intro under Wine | failed | 1.0x within 10% | missed |")
        sys.exit(1)
