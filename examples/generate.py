#!/usr/bin/env python3
"""Writes the example waveform files beside this script.

Each line is one frame: the values for DACs 0 to 7, separated by commas.
Run it again after changing a shape; edit or copy it to make other files.
"""
import math
from pathlib import Path

FULL_SCALE = 65535
END_MARKER = 5000  # a value the player reads as the end of a line's values
LINES = 1000       # one period per file: 10 Hz at a 10 kHz clock


def dac_value(fraction):
    """Maps 0..1 onto the 16-bit range, stepping around the end marker."""
    value = round(max(0.0, min(1.0, fraction)) * FULL_SCALE)
    return value + 1 if value == END_MARKER else value


def sine(phase):
    return 0.5 + 0.5 * math.sin(2 * math.pi * phase)


def triangle(phase):
    return 1 - abs(2 * (phase % 1.0) - 1)


def square(phase):
    return 1.0 if (phase % 1.0) < 0.5 else 0.0


def ramp(phase):
    return phase % 1.0


def channels(shape, line, count=8):
    """Each DAC plays the shape a little later than the one before it."""
    return [dac_value(shape(line / LINES + dac / count)) for dac in range(count)]


def write(name, rows):
    path = Path(__file__).with_name(name)
    path.write_text("".join(row + "\n" for row in rows), encoding="ascii")


def main():
    for name, shape in (("sine.txt", sine), ("triangle.txt", triangle),
                        ("square.txt", square), ("ramp.txt", ramp)):
        write(name, (",".join(map(str, channels(shape, line))) for line in range(LINES)))

    # Four DACs set, the other four entries left blank.
    write("four-channels.txt",
          (",".join(map(str, channels(sine, line, 4))) + ",,,," for line in range(LINES)))

    # The same sine written in hexadecimal.
    write("sine-hex.txt",
          (",".join(f"0x{value:04X}" for value in channels(sine, line)) for line in range(LINES)))


if __name__ == "__main__":
    main()
