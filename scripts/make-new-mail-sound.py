#!/usr/bin/env python3
"""Synthesises Postlark's new-mail chime: two bell-like notes a major third apart, rising.

Writes a 16-bit mono WAV; encode it with Debian's lame:

    python3 scripts/make-new-mail-sound.py /tmp/new-mail.wav
    lame --quiet -m m -b 48 /tmp/new-mail.wav assets/new-mail.mp3
"""
import math
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.9  # seconds
# (start in seconds, fundamental in Hz): C6 then E6.
NOTES = [(0.0, 1046.5), (0.13, 1318.5)]
# Partials of a small bell: (frequency ratio, amplitude, decay per second).
PARTIALS = [(1.0, 1.0, 5.0), (2.0, 0.35, 8.0), (3.01, 0.12, 12.0), (4.2, 0.05, 16.0)]
ATTACK = 0.004  # a short fade-in keeps the onset from clicking


def sample(t):
    value = 0.0
    for start, fundamental in NOTES:
        local = t - start
        if local < 0:
            continue
        envelope = min(1.0, local / ATTACK)
        for ratio, amplitude, decay in PARTIALS:
            value += envelope * amplitude * math.exp(-decay * local) * math.sin(
                2 * math.pi * fundamental * ratio * local)
    return value


def main(path):
    count = int(RATE * LENGTH)
    values = [sample(i / RATE) for i in range(count)]
    # Fade the last 50 ms to silence, then scale to -3 dBFS.
    fade = int(RATE * 0.05)
    for i in range(fade):
        values[count - fade + i] *= 1 - i / fade
    peak = max(abs(v) for v in values)
    scale = 0.707 * 32767 / peak
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(v * scale)) for v in values))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "new-mail.wav")
