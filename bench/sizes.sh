#!/usr/bin/env bash
# Sizes of the Windows programs of the windows preset's build (build/windows, or
# ORV_WINDOWS_BUILD). Each .exe must stay at most 96 KiB.
set -uo pipefail
cd "$(dirname "$0")/.."
bin=${ORV_WINDOWS_BUILD:-build/windows}/bin
limit=$((96 * 1024))
status=0
for name in launcher hushbox introkit mplayer; do
  exe=$bin/$name.exe
  if [ ! -f "$exe" ]; then
    echo "sizes.sh: $exe is missing: build the windows preset first" >&2
    status=1
    continue
  fi
  bytes=$(stat -c %s "$exe")
  verdict=met
  [ "$bytes" -le "$limit" ] || verdict=missed
  kib=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1024 }')
  echo "| size of $name.exe | $bytes bytes ($kib KiB) | <= 96 KiB | $verdict |"
done
exit "$status"
