"""Where the package takes its library from: its own copy where it has one,
else the system's in the interpreter's multiarch folder, and never a bare
name the system's search would look up in the current directory."""

import os

import pytest

from tarvex import _clib

NAME = _clib.LIBRARY_NAME


@pytest.mark.parametrize("own, system, platform, multiarch, expected", [
    (True, True, "linux", "x86_64-linux-gnu", "own"),
    (False, True, "linux", "x86_64-linux-gnu", "system"),
    # Neither: the own path, so that the import names what is missing.
    (False, False, "linux", "x86_64-linux-gnu", "own"),
    # An interpreter that names no multiarch folder looks nowhere else.
    (False, True, "linux", None, "own"),
    (False, True, "linux", "", "own"),
    (False, True, "win32", "x86_64-linux-gnu", "own"),
])
def test_library_path(tmp_path, own, system, platform, multiarch, expected):
    package = tmp_path / "package"
    package.mkdir()
    root = tmp_path / "usr-lib"
    (root / "x86_64-linux-gnu").mkdir(parents=True)
    if own:
        (package / NAME).write_bytes(b"")
    if system:
        (root / "x86_64-linux-gnu" / NAME).write_bytes(b"")
    path = _clib.library_path(str(package), platform, multiarch, system_root=str(root))
    assert os.path.isabs(path)
    wanted = package / NAME if expected == "own" else root / "x86_64-linux-gnu" / NAME
    assert path == str(wanted)
