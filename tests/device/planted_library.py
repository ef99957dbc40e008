#!/usr/bin/env python3
"""A libKestrix.so planted in the current directory, and in a folder below
it, is never loaded by either program, whatever LD_LIBRARY_PATH holds:
unset, with an empty entry (what `export LD_LIBRARY_PATH=/opt/x:$LD_LIBRARY_PATH`
leaves when it was unset), "." or a relative folder that holds a copy.

    planted_library.py --cli PATH --player PATH --standin-dir DIR --output DIR

The planted copy is the logging stand-in, so a single line in its log means
it was loaded. tarvex-cli scan must say that the simulated board answers as
no maker's library was found; tarvex-player, on a desktop of its own, must
show the device selection and the simulated board's window saying the same."""

import argparse
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import STARTUP_TIMEOUT, Desktop, missing_tools  # noqa: E402
from harness import Failure, expect, stop_process  # noqa: E402

DIALOG = "Device Selection - Tarvex Sample"
BOARD_WINDOW = "Simulated Tarvex board: no maker's library was found"
NONE_FOUND = "The built-in simulated board answers, as no maker's library was found"
TIMEOUT = 30

# LD_LIBRARY_PATH for each case; None leaves it unset.
SEARCH_PATHS = [None, "/opt/x:", ".", "lib"]


def plant(folder, standin):
    """The current directory of a run, with the stand-in in it and in lib/."""
    for place in (folder, os.path.join(folder, "lib")):
        os.makedirs(place, exist_ok=True)
        shutil.copy(os.path.join(standin, "libKestrix.so"), place)


def environment(search_path, log):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith("KESTRIX_STANDIN_") and key != "LD_LIBRARY_PATH"}
    if search_path is not None:
        env["LD_LIBRARY_PATH"] = search_path
    env["KESTRIX_STANDIN_LOG"] = log
    return env


def expect_not_loaded(log, what):
    calls = open(log).read().splitlines() if os.path.exists(log) else []
    expect(not calls, f"{what} loaded the library planted in its current directory: {calls[:2]}")


def run_cli(cli, folder, search_path):
    log = os.path.join(folder, "calls.log")
    done = subprocess.run([cli, "scan"], cwd=folder, env=environment(search_path, log), capture_output=True,
                          text=True, timeout=TIMEOUT)
    expect_not_loaded(log, "tarvex-cli scan")
    expect(NONE_FOUND in done.stdout, f"tarvex-cli scan did not say that no maker's library was found:\n"
                                      f"{done.stdout}{done.stderr}")


def run_player(player, folder, search_path):
    log = os.path.join(folder, "calls.log")
    with Desktop(folder) as desktop:
        env = {**environment(search_path, log), **desktop.env, "QT_QPA_PLATFORM": "xcb"}
        with open(os.path.join(folder, "player.out"), "w") as out:
            process = subprocess.Popen([player], cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=subprocess.STDOUT)
        def alive():
            expect(process.poll() is None, f"tarvex-player ended (status {process.returncode}); see {folder}/player.out")
        try:
            # The device selection shows once detection has asked the board;
            # a freshly started program's first window can take long on a
            # busy machine, and the two windows may come in either order.
            desktop.wait_window(DIALOG, STARTUP_TIMEOUT, alive)
            desktop.wait_window(BOARD_WINDOW, alive=alive)
        finally:
            stop_process(process)
    expect_not_loaded(log, "tarvex-player")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--player", required=True)
    parser.add_argument("--standin-dir", required=True)
    parser.add_argument("--output", required=True, help="where each case leaves its current directory")
    options = parser.parse_args()
    missing = missing_tools()
    if missing:
        print(f"FAIL: this test needs {', '.join(missing)} on PATH; scripts/install-deps installs them")
        return 1

    failures = 0
    for program, run in (("tarvex-cli", lambda f, p: run_cli(options.cli, f, p)),
                         ("tarvex-player", lambda f, p: run_player(options.player, f, p))):
        for search_path in SEARCH_PATHS:
            case = f"{program}, LD_LIBRARY_PATH {'unset' if search_path is None else repr(search_path)}"
            folder = os.path.join(options.output, f"{program}-{SEARCH_PATHS.index(search_path)}")
            shutil.rmtree(folder, ignore_errors=True)
            plant(folder, options.standin_dir)
            try:
                run(folder, search_path)
                print(f"PASS {case}", flush=True)
            except (Failure, subprocess.TimeoutExpired) as failure:
                failures += 1
                print(f"FAIL {case}: {failure}", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
