#!/usr/bin/env bash
# launcher.exe and hushbox.exe under Wine beside minimal programs of our own: the key wait's processor
# time, the whole time of a minimal run, a 200 KB intro against cmd /c type (bench/wine_bench.py says
# how each is measured). Builds the minimal programs of bench/wine/ into build/bench-wine (or
# ORV_BENCH_WINE_BUILD) first. Needs the windows preset built (build/windows, or ORV_WINDOWS_BUILD).
set -uo pipefail
cd "$(dirname "$0")/.."
out=${ORV_BENCH_WINE_BUILD:-build/bench-wine}
mkdir -p "$out"
compile() {  # compile NAME SOURCE [FLAGS...]
  local name=$1 source=$2
  shift 2
  [ "$out/$name.exe" -nt "$source" ] && return 0
  if ! x86_64-w64-mingw32-g++ -std=c++20 -Os -Wall -Wextra -Werror -static -s -o "$out/$name.exe" "$source" "$@"; then
    echo "wine.sh: could not build $name from $source" >&2
    exit 1
  fi
}
compile timerun bench/wine/timerun.cpp
compile waitpoll bench/wine/waitpoll.cpp
compile waitblock bench/wine/waitblock.cpp
compile waitblock-imports bench/wine/waitblock.cpp -DORV_PROGRAM_IMPORTS -luser32 -lwinmm
compile cellprint bench/wine/cellprint.cpp
compile firstcalls bench/wine/firstcalls.cpp -luser32 -lwinmm
ORV_BENCH_WINE_BUILD=$(cd "$out" && pwd)
export ORV_BENCH_WINE_BUILD
exec tests/e2e/run-suite python3 bench/wine_bench.py
