#!/usr/bin/env python3
"""Writes the example's sound: a one-second 440 Hz sine tone, mono, 16 bits at 22050 Hz.

usage: make-tone.py OUTPUT.wav [SECONDS]"""
import math
import struct
import sys
import wave


def write_tone(path, seconds=1.0, rate=22050):
    count = int(seconds * rate)
    # A short fade at both ends keeps the tone from clicking.
    fade = min(count // 2, rate // 100)
    frames = bytearray()
    for i in range(count):
        level = min(1.0, i / fade, (count - 1 - i) / fade) if fade else 1.0
        frames += struct.pack("<h", int(12000 * level * math.sin(2 * math.pi * 440 * i / rate)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[-1])
    write_tone(sys.argv[1], float(sys.argv[2]) if len(sys.argv) == 3 else 1.0)

if __name__ == "__main__":
    main()
