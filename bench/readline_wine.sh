#!/usr/bin/env bash
# ReadLine on the real platform under Wine, against its floor (the same 128-byte ReadFile calls, each
# between two SetErrorMode calls) and against plain 128-byte ReadFile calls.
# Needs the windows preset built (build/windows, or ORV_WINDOWS_BUILD); runs under tests/e2e/run-suite.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$repo" && realpath "${ORV_WINDOWS_BUILD:-build/windows}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" && "$repo/tests/e2e/run-suite" wine "$build/bench/readline.exe"
