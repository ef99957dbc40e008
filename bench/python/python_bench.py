#!/usr/bin/env python3
"""The Python module's figures, each beside its baseline from the same run:

- playing an (N, 8) uint16 array from Python to a board that takes every
  frame at once (the recording stand-in with no log, found through
  LD_LIBRARY_PATH) against tarvex-cli play of the same frames as a file,
  in alternating rounds: lines a second, and the ratio;
- tarvex.write and tarvex.read of LINES lines of 8 DACs against
  numpy.savetxt(fmt="%d", delimiter=",") and numpy.loadtxt(delimiter=",",
  dtype=numpy.uint16) of the same data, each in a process of its own for
  its own peak memory; numpy's two are measured on --numpy-lines lines and
  scaled to LINES, as at 10,000,000 lines they take minutes;
- the time `import tarvex` takes in a fresh interpreter, beside numpy's.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/python_bench.py --cli build/cli/tarvex-cli
        --standin-dir build/tests/standin [--seconds 2] [--rounds 7] [--lines 10000000]
        [--numpy-lines 1000000] [--imports 10]
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

SUMMARY = re.compile(r"(\d+) lines played, .*, ([0-9.]+) s")
PLAY_FRAMES = 1000  # 8-value frames: the examples' length


def frames_of(lines, seed=1):
    """Random codes of 8 DACs, never the end marker."""
    codes = np.random.default_rng(seed).integers(0, 65536, (lines, 8), dtype=np.uint16)
    codes[codes == 5000] = 5001
    return codes


def peak_kib():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def rss_kib():
    for line in open("/proc/self/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


# ---- each measurement in a process of its own ----

def one_write(path, lines, how):
    import tarvex
    data = frames_of(lines)
    before = rss_kib()
    started = time.perf_counter()
    if how == "tarvex":
        tarvex.write(path, data, force=True)
    else:
        np.savetxt(path, data, fmt="%d", delimiter=",")
    return time.perf_counter() - started, peak_kib() - before


def one_read(path, lines, how):
    import tarvex
    before = rss_kib()
    started = time.perf_counter()
    if how == "tarvex":
        data = tarvex.read(path)
    else:
        data = np.loadtxt(path, delimiter=",", dtype=np.uint16)
    took = time.perf_counter() - started
    assert data.shape == (lines, 8), data.shape
    return took, peak_kib() - before


def one_play(path, seconds):
    import tarvex
    if tarvex.backend().simulated:
        raise SystemExit("python_bench: the stand-in did not answer: " + tarvex.backend().reason)
    data = np.loadtxt(path, delimiter=",", dtype=np.uint16)
    with tarvex.open() as board:
        started = time.perf_counter()
        status = board.play(data, rate_khz=125, seconds=seconds)
        took = time.perf_counter() - started
    return status.lines, took


def child(*arguments, env=None):
    result = subprocess.run([sys.executable, os.path.abspath(__file__), "--one", *map(str, arguments)],
                            capture_output=True, text=True, env=env)
    if result.returncode != 0:
        raise SystemExit(f"python_bench: {arguments} failed:\n{result.stderr}")
    return json.loads(result.stdout)


# ---- the figures ----

def play_figures(options, scratch):
    path = os.path.join(scratch, "play.txt")
    np.savetxt(path, frames_of(PLAY_FRAMES), fmt="%d", delimiter=",")
    env = {key: value for key, value in os.environ.items() if not key.startswith("KESTRIX_STANDIN_")}
    # An absolute folder: a relative one is never searched.
    env["LD_LIBRARY_PATH"] = os.path.abspath(options.standin_dir)
    ratios, ours, theirs = [], [], []
    for round_number in range(options.rounds):
        def cli_rate():
            result = subprocess.run([options.cli, "play", path, "--rate", "125", "--quiet",
                                     "--for", f"{int(options.seconds * 1000)}ms"], env=env, capture_output=True,
                                    text=True)
            found = SUMMARY.search(result.stderr)
            if result.returncode != 0 or not found or "simulated" in result.stderr:
                raise SystemExit(f"python_bench: tarvex-cli play failed:\n{result.stderr}")
            return int(found[1]) / float(found[2])

        def module_rate():
            lines, took = child("play", path, options.seconds, env=env)
            return lines / took
        # Which goes first alternates from round to round.
        first, second = (cli_rate, module_rate) if round_number % 2 == 0 else (module_rate, cli_rate)
        a, b = first(), second()
        cli, module = (a, b) if first is cli_rate else (b, a)
        theirs.append(cli)
        ours.append(module)
        ratios.append(module / cli)
        print(f"round {round_number + 1}: tarvex-cli {cli:,.0f} lines/s, Python {module:,.0f} lines/s, "
              f"ratio {module / cli:.3f}", flush=True)
    print(f"Playing an ({PLAY_FRAMES}, 8) uint16 array from Python: {statistics.median(ours):,.0f} lines/s, "
          f"tarvex-cli play of the same frames {statistics.median(theirs):,.0f} lines/s; "
          f"ratio (median over {options.rounds} rounds): {statistics.median(ratios):.3f}", flush=True)


def file_figures(options, scratch):
    ours_path = os.path.join(scratch, "tarvex.txt")
    numpy_path = os.path.join(scratch, "numpy.txt")
    scale = options.lines / options.numpy_lines
    write, write_peak = child("write", ours_path, options.lines, "tarvex")
    savetxt, savetxt_peak = child("write", numpy_path, options.numpy_lines, "numpy")
    # The same frames, written both ways, are the same bytes.
    small = os.path.join(scratch, "small.txt")
    child("write", small, options.numpy_lines, "tarvex")
    same = open(small, "rb").read() == open(numpy_path, "rb").read()
    read, read_peak = child("read", ours_path, options.lines, "tarvex")
    loadtxt, loadtxt_peak = child("read", numpy_path, options.numpy_lines, "numpy")
    size = os.path.getsize(ours_path)
    print(f"File of {options.lines:,} lines of 8 DACs: {size:,} bytes; numpy's measured on "
          f"{options.numpy_lines:,} lines and scaled by {scale:g} (its file the same bytes as write's: {same})")
    print(f"write: {write:.3f} s, peak memory {write_peak:,} KiB above the data; numpy.savetxt: "
          f"{savetxt * scale:.1f} s scaled ({savetxt:.3f} s measured), peak {savetxt_peak:,} KiB measured; "
          f"write is {savetxt * scale / write:.1f}x faster")
    print(f"read: {read:.3f} s, peak memory {read_peak:,} KiB; numpy.loadtxt: {loadtxt * scale:.1f} s scaled "
          f"({loadtxt:.3f} s measured), peak {loadtxt_peak:,} KiB measured; "
          f"read is {loadtxt * scale / read:.1f}x faster", flush=True)


def import_figures(options):
    def import_time(module):
        script = f"import time; t = time.perf_counter(); import {module}; print(time.perf_counter() - t)"
        return float(subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                                    check=True).stdout)
    numpy_times = [import_time("numpy") for _ in range(options.imports)]
    tarvex_times = [import_time("tarvex") for _ in range(options.imports)]
    print(f"import tarvex in a fresh interpreter: {statistics.median(tarvex_times) * 1000:.1f} ms "
          f"(median of {options.imports}), numpy alone {statistics.median(numpy_times) * 1000:.1f} ms")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--one":
        what, path, *rest = sys.argv[2:]
        if what == "play":
            print(json.dumps(one_play(path, float(rest[0]))))
        else:
            measure = one_write if what == "write" else one_read
            print(json.dumps(measure(path, int(rest[0]), rest[1])))
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--standin-dir", required=True)
    parser.add_argument("--seconds", type=float, default=2)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--lines", type=int, default=10_000_000)
    parser.add_argument("--numpy-lines", type=int, default=1_000_000)
    parser.add_argument("--imports", type=int, default=10)
    options = parser.parse_args()
    options.numpy_lines = min(options.numpy_lines, options.lines)
    with tempfile.TemporaryDirectory(prefix="python-bench-") as scratch:
        play_figures(options, scratch)
        file_figures(options, scratch)
    import_figures(options)


if __name__ == "__main__":
    main()
