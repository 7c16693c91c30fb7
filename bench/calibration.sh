#!/usr/bin/env bash
# The intro's calibration end to end under Wine: introkit's value for a chosen pace makes launcher.exe
# show its text at the asked characters per second (bench/calibration_check.py says how it is measured).
# Needs the windows preset built (build/windows, or ORV_WINDOWS_BUILD); runs under tests/e2e/run-suite.
set -uo pipefail
cd "$(dirname "$0")/.."
exec tests/e2e/run-suite python3 bench/calibration_check.py
