"""With no maker's library the simulated board answers, in a Python
process as in the programs; and a copy of the maker's library in the
current directory is never loaded, whatever LD_LIBRARY_PATH holds."""

import json
import os
import shutil
import subprocess

import numpy as np

import tarvex
from conftest import PYTHON, TIMEOUT, needs_backend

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
