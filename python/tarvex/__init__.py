"""tarvex: play, make and check waveforms on a Tarvex board from a script.

Pure Python over libtarvex, the project's C interface, through ctypes and
numpy: the same engine, the same device calls and the same file format as
tarvex-player and tarvex-cli.

    import numpy as np, tarvex

    wave = tarvex.generate("sine:1k,amp=20000,offset=32768", "square:250", rate_khz=100)
    tarvex.write("out.txt", wave)            # atomic; force=False; move_end_marker=False
    data = tarvex.read("out.txt")            # uint16 array (lines, DACs)
    report = tarvex.check("out.txt")         # tarvex-cli check --json, as dicts and lists

    with tarvex.open() as board:             # the board tarvex-cli play would choose
        board.play(wave, rate_khz=100, seconds=5)     # blocking; Ctrl-C stops it
        board.start("out.txt", rate_khz=10)           # in the background
        board.rate_khz = 50                           # the slider's change, at once
        print(board.status)                           # tarvex.Status(playing, lines, ...)
        board.stop()

Arrays are integers 0 to 65535 of shape (frames, 1 to 8 DACs), or 1-D for
one DAC. Bad arguments are ValueError or TypeError naming what and where,
and nothing is played or written; what a file or a board refuses is a
tarvex.Error (tarvex.FileError with .path and .line, tarvex.DeviceError)
with the C interface's text.

The package loads its own copy of libtarvex, beside this file, by its
absolute path, never by a bare name; where there is none beside it (the
Debian package python3-tarvex), on Linux the system's, installed by
libtarvex0 in the multiarch folder this interpreter names, by its absolute
path too. The maker's device library
(libKestrix.so, Kestrix.dll) is then found as the programs find it:
libtarvex walks the folders itself and loads what it finds by its full
path, never from the current directory. The first folder is the running
program's, which in a Python process is the interpreter's (/usr/bin for
Debian's python3, a virtual environment's bin/ for one). Then, on Linux,
the absolute folders on LD_LIBRARY_PATH as the process's environment
holds it at the first device call (so os.environ set before it counts;
empty and relative entries are skipped), the dynamic linker's cache and
the system's folders; on Windows the system folders, then the absolute
folders on PATH. The libraries the maker's library needs are found by
the dynamic linker through LD_LIBRARY_PATH as it was when the interpreter
started, whatever os.environ says since; on Linux, when that held an
empty or relative entry, which names the current directory, the maker's
library is not loaded: start the interpreter without such entries.
Without a usable library the built-in simulated board answers;
tarvex.backend() says which answers and why.
"""

import ctypes as _ctypes
from collections import namedtuple as _namedtuple

from . import _clib
from ._board import Board, Status
from ._errors import DeviceError, Error, FileError, Notice
from ._files import check, generate, read, write
from ._version import __version__

__all__ = ["Backend", "Board", "BoardInfo", "DeviceError", "Error", "FileError", "Notice", "Status",
           "backend", "boards", "check", "generate", "open", "read", "write", "__version__"]

BoardInfo = _namedtuple("BoardInfo", "index product_id supported")
BoardInfo.__doc__ = """A device the device library reports: its index (0 to 7), its
product ID, and whether it is a board that can play (0x4001, 0x4002)."""

Backend = _namedtuple("Backend", "simulated library reason")
Backend.__doc__ = """Which answers the device calls: the built-in simulated board or the
maker's library; the library's path (the one that answers, or one found
and refused), or None when none was found; and why, in a sentence (for a
library refused, what is wrong with it, or the LD_LIBRARY_PATH entries the
interpreter was started with that would let the libraries it needs come
from the current directory)."""

if _clib.version() != __version__:
    raise ImportError(f"tarvex {__version__}: its library {_clib.LIBRARY_PATH} is version {_clib.version()}")


def boards():
    """The devices present at indices 0 to 7, as the device selection
    detects them: a list of BoardInfo. A DeviceError while a playback runs."""
    found = (_clib.BoardInfoStruct * _clib.BOARD_INDICES)()
    count = _ctypes.c_size_t()
    _clib.call("tarvex_boards", found, len(found), _ctypes.byref(count))
    return [BoardInfo(row.index, row.product_id, bool(row.supported)) for row in found[:count.value] if row.present]


def backend():
    """Which answers the device calls, and why: a Backend. Chosen once a
    process, at its first device call."""
    simulated, library, reason = _ctypes.c_int32(), _ctypes.c_char_p(), _ctypes.c_char_p()
    _clib.call("tarvex_backend", _ctypes.byref(simulated), _ctypes.byref(library), _ctypes.byref(reason))
    return Backend(bool(simulated.value), library.value.decode("utf-8", "replace") if library.value else None,
                   reason.value.decode("utf-8", "replace") if reason.value else "")


def open(index=None):  # noqa: A001 - the API's name, as io.open
    """Opens a board: with no index the first that can play, as
    tarvex-cli play chooses; else the one at ``index`` (0 to 7). A
    DeviceError naming what the detection found when it cannot play."""
    return Board(index)
