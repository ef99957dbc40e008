#!/usr/bin/env python3
"""A libKestrix.so planted in the current directory, and in a folder below
it, is never loaded by either program, whatever LD_LIBRARY_PATH holds:
unset, with an empty entry (what `export LD_LIBRARY_PATH=/opt/x:$LD_LIBRARY_PATH`
leaves when it was unset), "." or a relative folder that holds a copy.
Nor is the library that the maker's library needs, planted there while the
maker's library lies beside the program: the dynamic linker looks for that
one through LD_LIBRARY_PATH itself, so the programs start again without
the entries that name the current directory. The copy in an absolute folder
on LD_LIBRARY_PATH still loads.

    planted_library.py --cli PATH --player PATH --standin-dir DIR
                       --needs-dependency-dir DIR --dependency-dir DIR
                       --planted-dependency-dir DIR --output DIR

The planted libKestrix.so is the logging stand-in, so a single line in its
log means it was loaded. tarvex-cli scan must say that the simulated board
answers as no maker's library was found; tarvex-player, on a desktop of its
own, must show the device selection and the simulated board's window saying
the same. The stand-in that needs a library takes GetDevices' answer from
it, which its log shows: 2 from the copy in the absolute folder, 3 from the
planted one."""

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
ERROR_BOX = "Error"
NONE_FOUND = "The built-in simulated board answers, as no maker's library was found"
TIMEOUT = 30

# LD_LIBRARY_PATH for each case; None leaves it unset.
SEARCH_PATHS = [None, "/opt/x:", ".", "lib"]
# LD_LIBRARY_PATH for each case of the planted dependency: /x stands for the
# folder of the genuine copy, /y for an absolute folder that holds none.
DEPENDENCY_SEARCH_PATHS = [":/x", "/x:", "/x::/y", "/x;lib", ".", "lib"]
GENUINE_DEVICES, PLANTED_DEVICES = "GetDevices result=2", "GetDevices result=3"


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


def run_player(player, folder, search_path, shows=DIALOG, board_window=True):
    """Runs tarvex-player until the window `shows` does, and the simulated
    board's window with it if `board_window`; gives the stand-in's log."""
    log = os.path.join(folder, "calls.log")
    with Desktop(folder) as desktop:
        env = {**environment(search_path, log), **desktop.env, "QT_QPA_PLATFORM": "xcb"}
        with open(os.path.join(folder, "player.out"), "w") as out:
            process = subprocess.Popen([player], cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=subprocess.STDOUT)
        def alive():
            expect(process.poll() is None, f"tarvex-player ended (status {process.returncode}); see {folder}/player.out")
        try:
            # The window shows once detection has asked the board; a freshly
            # started program's first window can take long on a busy machine,
            # and the board's window may come before or after it.
            desktop.wait_window(shows, STARTUP_TIMEOUT, alive)
            if board_window:
                desktop.wait_window(BOARD_WINDOW, alive=alive)
        finally:
            stop_process(process)
    return log


def beside_programs(options):
    """A folder of the two programs with the stand-in that needs a library
    beside them, as an installed maker's library would lie. Hard links where
    the file system allows, so that each program's own folder is this one."""
    folder = os.path.join(options.output, "programs")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for source in (options.cli, options.player, os.path.join(options.needs_dependency_dir, "libKestrix.so")):
        target = os.path.join(folder, os.path.basename(source))
        try:
            os.link(source, target)
        except OSError:
            shutil.copy2(source, target)
    return os.path.join(folder, os.path.basename(options.cli)), os.path.join(folder, os.path.basename(options.player))


def plant_dependency(folder, planted_dir):
    for place in (folder, os.path.join(folder, "lib")):
        os.makedirs(place, exist_ok=True)
        shutil.copy(os.path.join(planted_dir, "libStandinDependency.so"), place)


def expect_dependency(log, search_path, what):
    """The genuine copy's answer where /x is on the path; else the stand-in
    cannot load and makes no call at all."""
    calls = open(log).read().splitlines() if os.path.exists(log) else []
    answers = [call for call in calls if call.startswith("GetDevices ")]
    expect(PLANTED_DEVICES not in answers, f"{what} loaded the library planted in its current directory: {answers}")
    if "/x" in search_path:
        expect(answers and set(answers) == {GENUINE_DEVICES},
               f"{what} did not load the library from the absolute folder on LD_LIBRARY_PATH: {answers}")
    else:
        expect(not calls, f"{what} loaded the stand-in though nothing it may search holds its library: {calls[:2]}")


def dependency_environment(options, folder, search_path):
    """The case's LD_LIBRARY_PATH with /x and /y made real folders."""
    absent = os.path.join(options.output, "holds-nothing")
    os.makedirs(absent, exist_ok=True)
    real = search_path.replace("/x", os.path.abspath(options.dependency_dir)).replace("/y", absent)
    return real, os.path.join(folder, "calls.log")


def run_cli_with_dependency(cli, options, folder, search_path):
    real, log = dependency_environment(options, folder, search_path)
    done = subprocess.run([cli, "scan"], cwd=folder, env=environment(real, log), capture_output=True, text=True,
                          timeout=TIMEOUT)
    expect_dependency(log, search_path, "tarvex-cli scan")
    expect(done.returncode in (0, 3), f"tarvex-cli scan ended with {done.returncode}:\n{done.stdout}{done.stderr}")


def run_player_with_dependency(player, options, folder, search_path):
    """The device selection once the maker's library answers; without its
    dependency, the error box saying that it could not be used comes first."""
    real, _ = dependency_environment(options, folder, search_path)
    log = run_player(player, folder, real, shows=DIALOG if "/x" in search_path else ERROR_BOX, board_window=False)
    expect_dependency(log, search_path, "tarvex-player")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--player", required=True)
    parser.add_argument("--standin-dir", required=True)
    parser.add_argument("--needs-dependency-dir", required=True, help="the stand-in that needs libStandinDependency.so")
    parser.add_argument("--dependency-dir", required=True, help="the genuine libStandinDependency.so")
    parser.add_argument("--planted-dependency-dir", required=True, help="the copy that answers otherwise")
    parser.add_argument("--output", required=True, help="where each case leaves its current directory")
    options = parser.parse_args()
    missing = missing_tools()
    if missing:
        print(f"FAIL: this test needs {', '.join(missing)} on PATH; scripts/install-deps installs them")
        return 1

    def run_case(case, folder, prepare, run):
        shutil.rmtree(folder, ignore_errors=True)
        prepare(folder)
        try:
            run(folder)
            print(f"PASS {case}", flush=True)
            return 0
        except (Failure, subprocess.TimeoutExpired) as failure:
            print(f"FAIL {case}: {failure}", flush=True)
            return 1

    failures = 0
    for program, run in (("tarvex-cli", lambda f, p: run_cli(options.cli, f, p)),
                         ("tarvex-player", lambda f, p: expect_not_loaded(run_player(options.player, f, p),
                                                                          "tarvex-player"))):
        for index, search_path in enumerate(SEARCH_PATHS):
            failures += run_case(f"{program}, LD_LIBRARY_PATH {'unset' if search_path is None else repr(search_path)}",
                                 os.path.join(options.output, f"{program}-{index}"),
                                 lambda f: plant(f, options.standin_dir), lambda f: run(f, search_path))

    cli, player = beside_programs(options)
    for program, run in (("tarvex-cli", lambda f, p: run_cli_with_dependency(cli, options, f, p)),
                         ("tarvex-player", lambda f, p: run_player_with_dependency(player, options, f, p))):
        for index, search_path in enumerate(DEPENDENCY_SEARCH_PATHS):
            failures += run_case(f"{program} with the maker's library beside it, LD_LIBRARY_PATH {search_path!r}",
                                 os.path.join(options.output, f"{program}-dependency-{index}"),
                                 lambda f: plant_dependency(f, options.planted_dependency_dir),
                                 lambda f: run(f, search_path))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
