# shellcheck shell=bash
# Shared by run-suite and demo.sh: the Wine environment, the private prefix, Xvfb and wineserver.
# Source it; every function bounds its own waits and says what it waited for when one runs out.

orv_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

orv_say() { echo "${ORV_SAY_PREFIX:-e2e}: $*" >&2; }

# Wine quiet, without the Mono and Gecko installers, in a prefix of our own.
orv_wine_env() {
  export WINEPREFIX="${ORV_WINEPREFIX:-$orv_repo/build/wineprefix}"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset WINESERVER WINELOADER
}

# Starts Xvfb on a display that no one uses and exports DISPLAY. Sets ORV_XVFB_PID.
orv_start_xvfb() {
  local numfile
  numfile=$(mktemp)
  # -displayfd lets the server pick a free display itself, so parallel runs cannot collide.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numfile" >/dev/null 2>&1 &
  ORV_XVFB_PID=$!
  local _
  for _ in $(seq 1 150); do
    if [ -s "$numfile" ]; then
      DISPLAY=":$(tr -dc 0-9 <"$numfile")"
      export DISPLAY
      rm -f "$numfile"
      return 0
    fi
    kill -0 "$ORV_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numfile"
  orv_say "Xvfb did not report a display within 15 s"
  kill "$ORV_XVFB_PID" 2>/dev/null
  ORV_XVFB_PID=""
  return 1
}

orv_stop_xvfb() {
  [ -n "${ORV_XVFB_PID:-}" ] || return 0
  kill "$ORV_XVFB_PID" 2>/dev/null
  local _
  for _ in $(seq 1 50); do
    kill -0 "$ORV_XVFB_PID" 2>/dev/null || { ORV_XVFB_PID=""; return 0; }
    sleep 0.1
  done
  kill -9 "$ORV_XVFB_PID" 2>/dev/null
  ORV_XVFB_PID=""
}

# Creates the prefix once (about 16 s); a prefix left half-made by an interrupted run is made anew.
orv_ensure_prefix() {
  local ready="$WINEPREFIX/.orv-ready"
  [ -f "$ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  local lock
  exec {lock}>"$WINEPREFIX.lock"
  if ! flock -w 600 "$lock"; then
    orv_say "another run kept the Wine prefix lock for 10 minutes"
    exec {lock}>&-
    return 1
  fi
  if [ ! -f "$ready" ]; then
    orv_say "creating the Wine prefix $WINEPREFIX (once)"
    rm -rf "$WINEPREFIX"
    if ! timeout 300 wineboot -i >/dev/null 2>&1; then
      orv_say "wineboot -i did not finish within 300 s"
      exec {lock}>&-
      return 1
    fi
    # Let the first server finish writing the registry before the prefix counts as ready.
    timeout 60 wineserver -w || orv_say "the first wineserver did not end within 60 s"
    touch "$ready"
  fi
  exec {lock}>&-
}

# A persistent wineserver keeps every later start of a Wine program at about 0.3 s.
orv_start_wineserver() {
  timeout 30 wineserver -p >/dev/null 2>&1 || true
}

orv_stop_wineserver() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || orv_say "wineserver did not stop within 30 s"
}
