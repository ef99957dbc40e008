"""With no maker's library the simulated board answers, in a Python
process as in the programs; and a copy of the maker's library in the
current directory is never loaded, whatever LD_LIBRARY_PATH holds, nor
a library the maker's library needs."""

import json
import os
import shutil
import subprocess

import numpy as np
import pytest

import tarvex
from conftest import PYTHON, TIMEOUT, needs_backend, setting

needs_backend("simulated")


def test_the_simulated_board_answers():
    found = tarvex.backend()
    assert found.simulated and found.library is None and "simulated" in found.reason.lower()
    assert tarvex.boards() == [tarvex.BoardInfo(0, 0x4001, True)]


def test_play_on_the_simulated_board_counts_its_underruns():
    t = np.arange(1000)
    sweep = (32768 + 20000 * np.sin(2 * np.pi * t / 100)).astype(np.uint16).reshape(-1, 1)
    sweep[sweep == 5000] = 5001
    with tarvex.open() as board:
        status = board.play(sweep, rate_khz=100, seconds=0.5)
        assert board.rate_khz == 100
    assert not status.playing and status.lines > 0 and status.sends > 0
    assert isinstance(status.underruns, int)


def test_a_library_in_the_current_directory_is_never_loaded(standin_dir, tmp_path):
    """A child interpreter started in a folder holding a copy of the
    recording stand-in, in itself and in lib/ below it, with
    LD_LIBRARY_PATH unset, empty, "." and relative."""
    planted = tmp_path / "planted"
    (planted / "lib").mkdir(parents=True)
    for folder in (planted, planted / "lib"):
        shutil.copy(os.path.join(standin_dir, "libKestrix.so"), folder / "libKestrix.so")
    log = tmp_path / "planted.log"
    script = ("import json, tarvex\nb = tarvex.backend()\nwith tarvex.open() as board:\n"
              "    board.play([[1, 2]], rate_khz=10, seconds=0.05)\n"
              "print(json.dumps([b.simulated, b.library]))\n")
    for search_path in (None, "", ".", "lib", ":/opt/x", "lib:."):
        env = {key: value for key, value in os.environ.items() if key != "LD_LIBRARY_PATH"}
        env["KESTRIX_STANDIN_LOG"] = str(log)
        if search_path is not None:
            env["LD_LIBRARY_PATH"] = search_path
        result = subprocess.run([PYTHON, "-c", script], cwd=planted, env=env, capture_output=True, text=True,
                                timeout=TIMEOUT)
        assert result.returncode == 0, result.stderr
        assert json.loads(result.stdout) == [True, None], f"LD_LIBRARY_PATH={search_path!r}: {result.stdout}"
        assert not log.exists(), f"LD_LIBRARY_PATH={search_path!r}: the planted library was called"


def test_the_package_loads_its_own_library_by_its_absolute_path():
    from tarvex import _clib
    assert os.path.isabs(_clib.LIBRARY_PATH)
    assert os.path.dirname(_clib.LIBRARY_PATH) == os.path.dirname(os.path.abspath(tarvex.__file__))
    maps = open("/proc/self/maps").read()
    assert os.path.realpath(_clib.LIBRARY_PATH) in maps


# The stand-in that needs libStandinDependency.so, found through the absolute
# folder on LD_LIBRARY_PATH; a copy of that library planted in the current
# directory answers 3 devices, the genuine one (in /dep) 2. %s stands for
# the stand-in's folder. The interpreter's dynamic linker read the variable
# when it started, and would find the planted copy through an empty or
# relative entry, so the stand-in must then not be loaded at all; what a
# script sets in os.environ later changes nothing about that.
DEPENDENCY_CASES = [
    # (LD_LIBRARY_PATH at the start, what the script sets, the entries named or None: loads)
    (":%s", None, "an empty entry"),
    ("%s:.", None, '"."'),
    ("%s;lib", None, '"lib"'),
    (":%s", "%s", "an empty entry"),
    ("%s:/dep", None, None),
]


@pytest.mark.parametrize("start_path, script_path, named", DEPENDENCY_CASES)
def test_a_library_the_makers_needs_never_comes_from_the_current_directory(tmp_path, start_path, script_path,
                                                                            named):
    needs = setting("TARVEX_NEEDS_DEPENDENCY_DIR")
    genuine = setting("TARVEX_DEPENDENCY_DIR")
    planted = tmp_path / "planted"
    (planted / "lib").mkdir(parents=True)
    for folder in (planted, planted / "lib"):
        shutil.copy(os.path.join(setting("TARVEX_PLANTED_DEPENDENCY_DIR"), "libStandinDependency.so"), folder)

    def real(path):
        return path.replace("%s", needs).replace("/dep", genuine)

    log = tmp_path / "calls.log"
    env = {key: value for key, value in os.environ.items() if not key.startswith("KESTRIX_STANDIN_")}
    env.update(LD_LIBRARY_PATH=real(start_path), KESTRIX_STANDIN_LOG=str(log))
    script = ("import json, os, sys\n"
              "if sys.argv[1]:\n    os.environ['LD_LIBRARY_PATH'] = sys.argv[1]\n"
              "import tarvex\nb = tarvex.backend()\ntarvex.boards()\n"
              "print(json.dumps([b.simulated, b.library, b.reason]))\n")
    result = subprocess.run([PYTHON, "-c", script, real(script_path) if script_path else ""], cwd=planted, env=env,
                            capture_output=True, text=True, timeout=TIMEOUT)
    assert result.returncode == 0, result.stderr
    simulated, library, reason = json.loads(result.stdout)
    calls = log.read_text().splitlines() if log.exists() else []

    assert library == os.path.join(needs, "libKestrix.so")
    if named is None:
        assert not simulated, reason
        assert calls and all(call == "GetDevices result=2" for call in calls if call.startswith("GetDevices"))
        return
    assert simulated and not calls, f"the stand-in was loaded: {calls[:2]}"
    assert f"LD_LIBRARY_PATH held {named} when this process started" in reason, reason
    assert "current directory" in reason and "without them" in reason, reason
