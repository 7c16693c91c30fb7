"""make demo without a terminal: launcher.exe runs the example in a tmux pane, a key is pressed
once the text is done, and the pane and the result are printed."""

import os
import re
import sys

import e2elib


def what_the_script_holds(work):
    """What a run left in match.tmp, in words: the row that the cursor reached, or else its text."""
    left = e2elib.read_bytes(os.path.join(work, "match.tmp"))
    row = re.fullmatch(rb" (\d+) \r\n", left)
    if row:
        return f"match.tmp now holds the console row that the cursor reached, {row.group(1).decode()}."
    text = " / ".join(line for line in left.decode("latin-1").splitlines() if line)
    return f"match.tmp now holds {len(left)} bytes: {text or 'nothing'}"


def main():
    work = sys.argv[1]
    command_line = b'"' + e2elib.winpath(e2elib.program("launcher")).encode() + b'" tone.wav'
    pane = e2elib.Pane("demo", work, command_line, limit_ms=120000)
    try:
        last_line = [line for line in e2elib.read_bytes(os.path.join(work, "match.tmp")).decode("latin-1")
                     .split("\r\n")[2:] if line][-1]
        pane.wait_for_screen(lambda screen: pane.exited() or last_line in screen, 60, "the end of the intro")
        code = pane.press_until_exit(e2elib.KEY_X, timeout=30)
        print("\n".join(pane.last_screen.rstrip("\n").split("\n")))
        print(f"\nlauncher.exe ended with exit code {code}.\n{what_the_script_holds(work)}")
        return 0 if code == 0 else 1
    finally:
        pane.close()


if __name__ == "__main__":
    sys.exit(main())
