#!/usr/bin/env python3
"""Writes the example's tune: a Standard MIDI File of seven notes on the piano, about two
seconds at 120 beats a minute. Every byte follows from the notes below, so two builds give the
same file.

usage: make-tune.py OUTPUT.mid"""
import struct
import sys

TICKS_PER_BEAT = 480
MICROSECONDS_PER_BEAT = 500000
# (MIDI note, beats): C C G G A A G, the last one twice as long.
NOTES = [(60, 0.5), (60, 0.5), (67, 0.5), (67, 0.5), (69, 0.5), (69, 0.5), (67, 1.0)]


def variable_length(value):
    """A MIDI delta time: seven bits a byte, the high bit set on all but the last."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def tune_bytes():
    track = variable_length(0) + b"\xff\x51\x03" + MICROSECONDS_PER_BEAT.to_bytes(3, "big")
    track += variable_length(0) + b"\xc0\x00"  # program 0, the grand piano
    for note, beats in NOTES:
        track += variable_length(0) + bytes([0x90, note, 96])
        track += variable_length(int(beats * TICKS_PER_BEAT)) + bytes([0x80, note, 64])
    track += variable_length(0) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT)
    return header + b"MTrk" + struct.pack(">I", len(track)) + track


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    with open(sys.argv[1], "wb") as out:
        out.write(tune_bytes())


if __name__ == "__main__":
    main()
