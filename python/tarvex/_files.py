"""What needs no board: making waveforms, reading, writing and checking
files, each exactly as tarvex-cli and the player do it, by the same C++."""

import ctypes
import json
import os
import warnings

import numpy as np

from . import _clib
from ._arguments import frames_argument, rate_argument
from ._errors import FileError, Notice
from ._frames import MOST_DACS

_values_pointer = ctypes.POINTER(ctypes.c_uint16)


def generate(*waves, rate_khz=10, lines=None):
    """Makes the frames ``tarvex-cli generate WAVE... --rate RATE_KHZ
    [--lines LINES]`` writes: a uint16 array (lines, len(waves)), DAC d
    playing waves[d].

    Each wave is written as generate's WAVE argument: ``"sine:1k,amp=20000,offset=32768"``,
    ``"square:250"``, ``"dc,level=1000"``. ``lines`` is the loop's length,
    or None for the smallest loop that holds whole periods of every wave.
    What generate would print (a frequency it had to move to fit, values of
    5000 moved) comes as a ``tarvex.Notice`` warning. A wave that cannot
    be read or made is a ValueError with generate's message."""
    if not 1 <= len(waves) <= MOST_DACS:
        raise ValueError(f"generate takes 1 to {MOST_DACS} waves, one a DAC; {len(waves)} given")
    for d, wave in enumerate(waves):
        if not isinstance(wave, str):
            raise TypeError(f"wave {d} is {type(wave).__name__}; give generate's text, such as \"sine:1k\"")
    rate = rate_argument(rate_khz)
    if lines is not None and (isinstance(lines, bool) or not isinstance(lines, int) or lines < 1):
        raise ValueError(f"lines is the loop's length, a whole number of 1 or more, or None; not {lines!r}")
    texts = (ctypes.c_char_p * len(waves))(*(wave.encode("utf-8") for wave in waves))
    values, frames, moved, messages = _values_pointer(), ctypes.c_uint64(), ctypes.c_uint64(), ctypes.c_void_p()
    _clib.call("tarvex_generate", texts, len(waves), rate, lines or 0, ctypes.byref(values), ctypes.byref(frames),
               ctypes.byref(moved), ctypes.byref(messages))
    for note in _clib.owned_text(messages.value).splitlines():
        warnings.warn(note, Notice, stacklevel=2)
    address = ctypes.cast(values, ctypes.c_void_p).value
    return _clib.owned_array(address, frames.value * len(waves), ctypes.c_uint16, np.uint16).reshape(-1, len(waves))


def read(path, ragged=False):
    """Reads a waveform file exactly as the player does.

    Gives a uint16 array (lines, k) when every line yields k values; else
    a FileError naming the first line that yields another number. With
    ``ragged=True`` gives ``(values, counts)``: values (lines, widest),
    each line's values followed by zeros, and counts, each line's number of
    values (uint32)."""
    values, lines, widest, counts = _values_pointer(), ctypes.c_uint64(), ctypes.c_int32(), \
        ctypes.POINTER(ctypes.c_uint32)()
    _clib.call("tarvex_read", _clib.path_argument(path), ctypes.byref(values), ctypes.byref(lines),
               ctypes.byref(widest), ctypes.byref(counts), path=path)
    line_count, width = lines.value, widest.value
    address = ctypes.cast(values, ctypes.c_void_p).value
    counts_address = ctypes.cast(counts, ctypes.c_void_p).value
    counts_array = _clib.owned_array(counts_address, line_count, ctypes.c_uint32, np.uint32)
    if address and width:
        values_array = _clib.owned_array(address, line_count * width, ctypes.c_uint16, np.uint16)
        values_array = values_array.reshape(line_count, width)
    else:
        _clib.lib.tarvex_free(address)
        values_array = np.zeros((line_count, width), dtype=np.uint16)
    if ragged:
        return values_array, counts_array
    differing = np.flatnonzero(counts_array != counts_array[0]) if line_count else []
    if len(differing):
        line = int(differing[0]) + 1
        raise FileError(f"line {line} of \"{os.fsdecode(path)}\" yields {counts_array[line - 1]} values where line 1 "
                        f"yields {counts_array[0]}; read it with ragged=True", os.fsdecode(path), line)
    return values_array


def write(path, data, force=False, move_end_marker=False):
    """Writes frames to a waveform file as ``tarvex-cli generate`` writes
    one: a line a frame, LF line ends, eight entries a line with the DACs
    not given left blank. Atomic: the file appears complete or not at all,
    and an existing file is replaced only with ``force=True``.

    ``data`` is an integer array (frames, 1 to 8 DACs), or 1-D for one DAC,
    of values 0 to 65535. A value of 5000 (which the format reads as the
    end of a line) is refused with its place unless ``move_end_marker=True``,
    which writes each as 5001. Returns the number of values so moved.
    Nothing is written when the array is refused."""
    frames, moved = frames_argument(data, move_end_marker)
    _clib.call("tarvex_write", _clib.path_argument(path), frames.ctypes.data_as(_values_pointer), frames.size,
               frames.shape[0], frames.shape[1], _clib.WRITE_FORCE if force else 0, None, path=path)
    return moved


def check(path, rate_khz=10):
    """check's report of a file at a rate: the object ``tarvex-cli check
    --json`` prints, as dicts and lists (its findings by kind, the values
    per line, the batches of two loops, whether it plays as written).
    It runs the engine GO runs, with no board, so while a board plays in
    this process it is a DeviceError: check before starting."""
    report = ctypes.c_void_p()
    _clib.call("tarvex_check_json", _clib.path_argument(path), rate_argument(rate_khz), ctypes.byref(report), None,
               path=path)
    return json.loads(_clib.owned_text(report.value))
