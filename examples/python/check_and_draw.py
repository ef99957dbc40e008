#!/usr/bin/env python3
"""A file checked as tarvex-cli check checks it, then its traces drawn with
matplotlib where it is installed (else the drawing is left out and the
script says so).

    PYTHONPATH=build/python /usr/bin/python3 examples/python/check_and_draw.py [FILE] [PICTURE.png]
"""
import sys
from pathlib import Path

import tarvex

EXAMPLE = Path(__file__).resolve().parent.parent / "four-channels.txt"


def summary(report):
    found = {kind: found["count"] for kind, found in report["findings"].items() if found["count"]}
    widths = ", ".join(f"{entry['lines']} lines of {entry['values']} values" for entry in report["values_per_line"])
    verdict = "plays as written" if report["plays_as_written"] else f"findings: {found}"
    return f"{report['file']}: {widths}; {verdict}"


def draw(path, picture):
    try:
        import matplotlib
    except ImportError:
        print("matplotlib is not installed: the traces are not drawn")
        return
    matplotlib.use("Agg")  # a file, no window
    from matplotlib import pyplot

    values, counts = tarvex.read(path, ragged=True)
    figure, axes = pyplot.subplots(figsize=(10, 4))
    for dac in range(values.shape[1]):
        axes.plot(values[:, dac], label=f"DAC {dac}", linewidth=0.8)
    axes.set_xlabel("line")
    axes.set_ylabel("code")
    axes.legend(loc="upper right")
    figure.savefig(picture, dpi=100)
    print(f"traces drawn in {picture}")


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else str(EXAMPLE)
    picture = sys.argv[2] if len(sys.argv) > 2 else "traces.png"
    print(summary(tarvex.check(path)))
    draw(path, picture)


if __name__ == "__main__":
    main()
