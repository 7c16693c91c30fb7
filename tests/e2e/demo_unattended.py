"""make demo without a terminal: launcher.exe runs the example in a tmux pane, a key is pressed
once the text is done, and the pane and the result are printed."""

import os
import sys

import e2elib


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
        print(f"\nlauncher.exe ended with exit code {code}; match.tmp now holds "
              f"{e2elib.read_bytes(os.path.join(work, 'match.tmp'))!r}")
        return 0 if code == 0 else 1
    finally:
        pane.close()


if __name__ == "__main__":
    sys.exit(main())
