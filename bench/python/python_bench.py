#!/usr/bin/env python3
"""The Python module's figures, each beside its baseline from the same run:

- playing an (N, 8) uint16 array from Python to a board that takes every
  frame at once (the recording stand-in with no log, found through
  LD_LIBRARY_PATH) against tarvex-cli play of the same frames as a file,
  in alternating rounds, both on the same processor: lines a second, and
  the ratio;
- tarvex.write and tarvex.read of LINES lines of 8 DACs against
  numpy.savetxt(fmt="%d", delimiter=",") and numpy.loadtxt(delimiter=",",
  dtype=numpy.uint16) of the same data, each in a process of its own for
  its own peak memory; numpy's two are measured on --numpy-lines lines and
  scaled to LINES, as at 10,000,000 lines they take minutes; the medians
  of FILE_ROUNDS rounds;
- the time `import tarvex` takes in a fresh interpreter, beside numpy's.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/python_bench.py --cli build/cli/tarvex-cli
        --standin-dir build/tests/standin [--seconds 2] [--rounds 7] [--file-rounds 3]
        [--lines 10000000] [--numpy-lines 1000000] [--imports 10]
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


def reset_peak():
    """The high-water mark brought down to what the process holds now, so
    that the peak measured is the measured call's alone, not the making of
    its data (Linux: 5 to clear_refs)."""
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")


def rss_kib():
    for line in open("/proc/self/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


# ---- each measurement in a process of its own ----

def settled():
    """What earlier measurements wrote, written back to the disk first, so
    that the system's writing it back does not fall in this measurement."""
    os.sync()


def one_write(path, lines, how):
    import tarvex
    data = frames_of(lines)
    settled()
    reset_peak()
    before = rss_kib()
    started, processor = time.perf_counter(), time.process_time()
    if how == "tarvex":
        tarvex.write(path, data, force=True)
    else:
        np.savetxt(path, data, fmt="%d", delimiter=",")
    return time.perf_counter() - started, time.process_time() - processor, peak_kib() - before


def one_read(path, lines, how):
    import tarvex
    settled()
    reset_peak()
    before = rss_kib()
    started, processor = time.perf_counter(), time.process_time()
    if how == "tarvex":
        data = tarvex.read(path)
    else:
        data = np.loadtxt(path, delimiter=",", dtype=np.uint16)
    took, used = time.perf_counter() - started, time.process_time() - processor
    assert data.shape == (lines, 8), data.shape
    return took, used, peak_kib() - before


def one_play(path, seconds):
    import tarvex
    if tarvex.backend().simulated:
        raise SystemExit("python_bench: the stand-in did not answer: " + tarvex.backend().reason)
    data = np.loadtxt(path, delimiter=",", dtype=np.uint16)
    with tarvex.open() as board:
        started, processor = time.perf_counter(), time.process_time()
        status = board.play(data, rate_khz=125, seconds=seconds)
        took, used = time.perf_counter() - started, time.process_time() - processor
    return status.lines, took, used


def on_one_processor(processor):
    """For a child process: it runs on `processor` alone."""
    return lambda: os.sched_setaffinity(0, {processor})


def child(*arguments, env=None, processor=None):
    result = subprocess.run([sys.executable, os.path.abspath(__file__), "--one", *map(str, arguments)],
                            capture_output=True, text=True, env=env,
                            preexec_fn=on_one_processor(processor) if processor is not None else None)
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
    # Both programs run on the same processor, one after the other: this
    # machine's processors differ in speed from moment to moment (a virtual
    # machine's, some sharing a core), and a round whose two halves ran on
    # different ones measured the processors, not the programs.
    processor = max(os.sched_getaffinity(0))
    ratios, ours, theirs, wall_ratios = [], [], [], []
    for round_number in range(options.rounds):
        def cli_rate():
            # The whole process's processor time, from wait4: its start-up
            # and the file's loading are in it, a few milliseconds.
            child_process = subprocess.Popen([options.cli, "play", path, "--rate", "125", "--quiet", "--for",
                                              f"{int(options.seconds * 1000)}ms"], env=env,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                             preexec_fn=on_one_processor(processor))
            stderr = child_process.stderr.read()
            _, status, usage = os.wait4(child_process.pid, 0)
            child_process.returncode = os.waitstatus_to_exitcode(status)
            found = SUMMARY.search(stderr)
            if child_process.returncode != 0 or not found or "simulated" in stderr:
                raise SystemExit(f"python_bench: tarvex-cli play failed:\n{stderr}")
            lines = int(found[1])
            return lines / (usage.ru_utime + usage.ru_stime), lines / float(found[2])

        def module_rate():
            lines, took, used = child("play", path, options.seconds, env=env, processor=processor)
            return lines / used, lines / took
        # Which goes first alternates from round to round.
        first, second = (cli_rate, module_rate) if round_number % 2 == 0 else (module_rate, cli_rate)
        a, b = first(), second()
        (cli, cli_wall), (module, module_wall) = (a, b) if first is cli_rate else (b, a)
        theirs.append(cli)
        ours.append(module)
        ratios.append(module / cli)
        wall_ratios.append(module_wall / cli_wall)
        print(f"round {round_number + 1}: lines a processor second: tarvex-cli {cli:,.0f}, Python {module:,.0f}, "
              f"ratio {module / cli:.3f}; a second of wall time: {cli_wall:,.0f} and {module_wall:,.0f}, "
              f"ratio {module_wall / cli_wall:.3f}", flush=True)
    print(f"Playing an ({PLAY_FRAMES}, 8) uint16 array from Python: {statistics.median(ours):,.0f} lines a "
          f"processor second, tarvex-cli play of the same frames {statistics.median(theirs):,.0f}; ratio (median "
          f"over {options.rounds} rounds): {statistics.median(ratios):.3f} (wall time: "
          f"{statistics.median(wall_ratios):.3f})", flush=True)


def file_figures(options, scratch):
    ours_path = os.path.join(scratch, "tarvex.txt")
    numpy_path = os.path.join(scratch, "numpy.txt")
    scale = options.lines / options.numpy_lines
    # Each measurement once a round, in the same order; the medians over
    # the rounds are the figures, as one run of each moves with whatever
    # else the machine does at that moment.
    runs = {name: [] for name in ("write", "savetxt", "read", "loadtxt")}
    for round_number in range(options.file_rounds):
        runs["write"].append(child("write", ours_path, options.lines, "tarvex"))
        runs["savetxt"].append(child("write", numpy_path, options.numpy_lines, "numpy"))
        runs["read"].append(child("read", ours_path, options.lines, "tarvex"))
        runs["loadtxt"].append(child("read", numpy_path, options.numpy_lines, "numpy"))
        print(f"file round {round_number + 1}: write {runs['write'][-1][0]:.3f} s, savetxt "
              f"{runs['savetxt'][-1][0]:.3f} s ({options.numpy_lines:,} lines), read {runs['read'][-1][0]:.3f} s, "
              f"loadtxt {runs['loadtxt'][-1][0]:.3f} s", flush=True)
    # The same frames, written both ways, are the same bytes.
    small = os.path.join(scratch, "small.txt")
    child("write", small, options.numpy_lines, "tarvex")
    same = open(small, "rb").read() == open(numpy_path, "rb").read()
    size = os.path.getsize(ours_path)
    print(f"File of {options.lines:,} lines of 8 DACs: {size:,} bytes; numpy's measured on "
          f"{options.numpy_lines:,} lines and scaled by {scale:g} (its file the same bytes as write's: {same}); "
          f"medians of {options.file_rounds} rounds")
    for name, ours, theirs, baseline in [("write", "write", "savetxt", "numpy.savetxt"),
                                         ("read", "read", "loadtxt", "numpy.loadtxt")]:
        ours = [statistics.median(run[i] for run in runs[ours]) for i in range(3)]
        theirs = [statistics.median(run[i] for run in runs[theirs]) for i in range(3)]
        print(f"{name}: {ours[0]:.3f} s ({ours[1]:.3f} s processor), peak memory {ours[2]:,.0f} KiB above what it "
              f"starts with; {baseline}: {theirs[0] * scale:.1f} s scaled ({theirs[1] * scale:.1f} s processor; "
              f"measured {theirs[0]:.3f} s), peak {theirs[2]:,.0f} KiB measured; {name} is "
              f"{theirs[0] * scale / ours[0]:.1f}x faster ({theirs[1] * scale / ours[1]:.1f}x by processor time)",
              flush=True)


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
    parser.add_argument("--file-rounds", type=int, default=3)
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
