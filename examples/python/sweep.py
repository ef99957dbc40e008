#!/usr/bin/env python3
"""A frequency sweep: a sine on DAC 0 whose frequency steps from 100 Hz to
2 kHz, each step computed with numpy and played for a moment, the clock
raised halfway through. Runs on whichever board tarvex.open() finds; with
no maker's library, the simulated board.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/sweep.py
"""
import math

import numpy as np

import tarvex

RATE_KHZ = 50
STEPS_HZ = [100, 200, 500, 1000, 2000]


def sine(frequency_hz, rate_khz, amplitude=20000, offset=32768):
    """The shortest loop of whole periods of the sine at the rate, as
    16-bit codes, so that the loop has no seam."""
    rate_hz = rate_khz * 1000
    lines = rate_hz // math.gcd(rate_hz, frequency_hz)
    t = np.arange(lines) / rate_hz
    codes = np.round(offset + amplitude * np.sin(2 * np.pi * frequency_hz * t)).astype(np.uint16)
    codes[codes == 5000] = 5001  # 5000 would end the line's values
    return codes


def main():
    print(tarvex.backend().reason)
    with tarvex.open() as board:
        for step, frequency in enumerate(STEPS_HZ):
            board.start(sine(frequency, RATE_KHZ), rate_khz=RATE_KHZ)
            if step == len(STEPS_HZ) // 2:
                board.rate_khz = 2 * RATE_KHZ  # the slider's change: the same lines, twice as fast
            board.wait(0.5)
            board.stop()
            status = board.status
            print(f"{frequency:5d} Hz: {status.lines} lines, {status.loops} loops, "
                  f"{status.sends} sends, underruns {status.underruns}")


if __name__ == "__main__":
    main()
