#!/usr/bin/env bash
# make demo: runs launcher.exe under Wine on the bundled example, in this terminal.
# The example script is copied afresh into build/demo/work as match.tmp every time (a run consumes
# it); build/demo, the parent folder where launcher would look for ..\orv.cnf, starts out empty.
# Without a terminal (a pipe, CI) the run goes into a tmux pane of its own, keys are pressed for
# it, and the pane is shown at the end. Xvfb is started when there is no display.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/wine-env.sh disable=SC2034
. "$here/wine-env.sh"
ORV_SAY_PREFIX=demo

launcher="${ORV_WINDOWS_BUILD:-$orv_repo/build/windows}/bin/launcher.exe"
if [ ! -f "$launcher" ]; then
  orv_say "$launcher is missing: run 'make demo', which builds it first"
  exit 1
fi
demo="$orv_repo/build/demo"
work="$demo/work"
rm -rf "$demo"
mkdir -p "$work"
cp "$orv_repo/example/intro.txt" "$work/match.tmp"
python3 "$orv_repo/example/make-tone.py" "$work/tone.wav" || exit 1

if ! [ -t 0 ] || ! [ -t 1 ]; then
  exec "$here/run-suite" python3 "$here/demo_unattended.py" "$work"
fi

ORV_XVFB_PID=""
trap 'orv_stop_xvfb' EXIT
orv_wine_env
if [ -z "${DISPLAY:-}" ]; then
  orv_start_xvfb || exit 1
fi
orv_ensure_prefix || exit 1

echo "launcher.exe tone.wav, in $work"
echo "(s skips the pauses; when the text is done, any key ends the run)"
echo
cd "$work" || exit 1
# Wine's own messages (a missing sound card, say) go to a file, not over the intro.
wine "$launcher" tone.wav 2>"$demo/wine.log"
status=$?
echo
row=$(tr -d ' \r\n' <match.tmp)
# Two lines, each within a terminal of 80 columns.
echo "launcher.exe ended with exit code $status."
if [[ "$row" =~ ^[0-9]+$ ]]; then
  echo "match.tmp now holds the console row that the cursor reached, $row."
else
  echo "match.tmp was left as it was."
fi
exit "$status"
