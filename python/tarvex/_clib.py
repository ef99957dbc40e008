"""libtarvex through ctypes: the library loaded from this package's own
folder by its absolute path, each function's argument and result types
declared once, and a failed status turned into the exception it means,
carrying the library's text."""

import ctypes
import os
import sys
import sysconfig
import weakref

import numpy as np

from ._errors import DeviceError, Error, FileError
from ._version import __version__

if sys.platform == "win32":
    LIBRARY_NAME = "tarvex.dll"
else:
    LIBRARY_NAME = "libtarvex.so.0"


def library_path(folder, platform, multiarch, system_root="/usr/lib"):
    """The library's absolute path: the copy in the package's own folder
    (the build tree's, the Windows package's) where there is one, else on
    Linux the system's, as libtarvex0 installs it in the multiarch folder
    this interpreter names (the Debian package ships no copy, being the same
    for every architecture). Never a bare name: the system's search could
    take one from the current directory."""
    own = os.path.join(folder, LIBRARY_NAME)
    if os.path.isfile(own) or platform == "win32" or not multiarch:
        return own
    system = os.path.join(system_root, multiarch, LIBRARY_NAME)
    return system if os.path.isfile(system) else own


LIBRARY_PATH = library_path(os.path.dirname(os.path.abspath(__file__)), sys.platform,
                            sysconfig.get_config_var("MULTIARCH"))

OK = 0
ERROR_ARGUMENT = 1
ERROR_FILE = 2
ERROR_DEVICE = 3
ERROR_HANDLE = 4
ERROR_BUSY = 5
ERROR_MEMORY = 6

BOARD_INDICES = 8
FIRST_PLAYABLE = -1
UNTIL_STOPPED = -1
WRITE_FORCE = 1
WRITE_MOVE_END_MARKER = 2


class BoardInfoStruct(ctypes.Structure):
    _fields_ = [("index", ctypes.c_int32), ("present", ctypes.c_int32), ("product_id", ctypes.c_uint32),
                ("supported", ctypes.c_int32), ("text", ctypes.c_char * 64)]


class PlaybackStateStruct(ctypes.Structure):
    _fields_ = [("playing", ctypes.c_int32), ("rate_khz", ctypes.c_int32), ("lines", ctypes.c_uint64),
                ("loops", ctypes.c_uint64), ("sends", ctypes.c_uint64), ("refusals", ctypes.c_uint64),
                ("underruns", ctypes.c_uint64), ("underruns_known", ctypes.c_int32), ("failed", ctypes.c_int32)]


_i32, _u32, _i64, _u64, _size = ctypes.c_int32, ctypes.c_uint32, ctypes.c_int64, ctypes.c_uint64, ctypes.c_size_t
_p = ctypes.POINTER
_text = ctypes.c_char_p
_values = _p(ctypes.c_uint16)
_handle = ctypes.c_uint32

SIGNATURES = {
    "tarvex_last_error": [_p(_text), _p(_text), _p(_u64), _p(_i32)],
    "tarvex_free": [ctypes.c_void_p],
    "tarvex_version": [_p(_text)],
    "tarvex_boards": [_p(BoardInfoStruct), _size, _p(_size)],
    "tarvex_backend": [_p(_i32), _p(_text), _p(_text)],
    "tarvex_open": [_i32, _p(_handle)],
    "tarvex_board_index": [_handle, _p(_i32)],
    "tarvex_close": [_handle],
    "tarvex_start_file": [_handle, _text, _i32, _i64],
    "tarvex_start_frames": [_handle, _values, _size, _u64, _i32, _i32, _i64],
    "tarvex_wait": [_handle, _i32, _p(_i32)],
    "tarvex_stop": [_handle],
    "tarvex_set_rate": [_handle, _i32],
    "tarvex_state": [_handle, _p(PlaybackStateStruct)],
    "tarvex_check_json": [_text, _i32, _p(ctypes.c_void_p), _p(_size)],
    "tarvex_generate": [_p(_text), _i32, _i32, _u64, _p(_p(ctypes.c_uint16)), _p(_u64), _p(_u64),
                        _p(ctypes.c_void_p)],
    "tarvex_read": [_text, _p(_p(ctypes.c_uint16)), _p(_u64), _p(_i32), _p(_p(_u32))],
    "tarvex_write": [_text, _values, _size, _u64, _i32, _i32, _p(_u64)],
}


# The machine a Windows DLL is built for, in its PE header, by its width.
PE_MACHINES = {0x8664: 64, 0x014C: 32}


def dll_width(path):
    """The width (64 or 32) of the Windows DLL at `path`, from its PE
    header, or None where it is none of those or cannot be read."""
    try:
        with open(path, "rb") as file:
            header = file.read(0x40)
            if len(header) < 0x40 or header[:2] != b"MZ":
                return None
            file.seek(int.from_bytes(header[0x3C:0x40], "little"))
            signature = file.read(6)
    except OSError:
        return None
    if len(signature) < 6 or signature[:4] != b"PE\0\0":
        return None
    return PE_MACHINES.get(int.from_bytes(signature[4:6], "little"))


def width_mismatch(path, interpreter_width):
    """What to tell a person whose Python cannot load the DLL at `path`
    because it is of the other width, or None where the widths agree or the
    DLL's cannot be read; Windows itself says only "not a valid Win32
    application"."""
    width = dll_width(path)
    if width is None or width == interpreter_width:
        return None
    setups = {64: f"64-bit setup or zip (tarvex-player-{__version__}-win64-setup.exe, "
                  f"tarvex-player-{__version__}-win64.zip)",
              32: f"32-bit setup (tarvex-player-{__version__}-win32-setup.exe)"}
    return (f"tarvex: {path} is a {width}-bit library, which this {interpreter_width}-bit Python cannot load. "
            f"Use the tarvex package in the python folder of Tarvex Player's {setups[interpreter_width]}, "
            f"or a {width}-bit Python.")


def _load():
    if not os.path.isfile(LIBRARY_PATH):
        raise ImportError(f"tarvex: its library {LIBRARY_PATH} is missing; build the project (cmake --build) "
                          "or install the package (and libtarvex0) again")
    try:
        library = ctypes.CDLL(LIBRARY_PATH)
    except OSError as error:
        mismatch = width_mismatch(LIBRARY_PATH, ctypes.sizeof(ctypes.c_void_p) * 8) if sys.platform == "win32" else None
        if mismatch:
            raise ImportError(mismatch) from error
        raise
    for name, arguments in SIGNATURES.items():
        function = getattr(library, name)
        function.argtypes = arguments
        function.restype = ctypes.c_int32
    return library


lib = _load()


def _decode(text):
    return text.decode("utf-8", "replace") if text else ""


def last_error():
    """The calling thread's last error: (message, path or None, line or None, column or None)."""
    message, path, line, column = _text(), _text(), _u64(), _i32()
    lib.tarvex_last_error(ctypes.byref(message), ctypes.byref(path), ctypes.byref(line), ctypes.byref(column))
    return (_decode(message.value), _decode(path.value) or None, line.value or None, column.value or None)


def raise_for(status, path=None):
    """The exception a failed status means, with the library's text; a
    FileError names `path` where the library names no file."""
    message, named, line, _ = last_error()
    path = named or (os.fsdecode(path) if path is not None else None)
    message = message or f"libtarvex failed with status {status}"
    if status == ERROR_ARGUMENT:
        raise ValueError(message)
    if status == ERROR_FILE:
        raise FileError(message, path, line)
    if status in (ERROR_DEVICE, ERROR_HANDLE, ERROR_BUSY):
        raise DeviceError(message)
    if status == ERROR_MEMORY:
        raise MemoryError(message)
    raise Error(message)


def call(name, *arguments, path=None):
    """Calls a function of the library; raises on a failed status."""
    status = getattr(lib, name)(*arguments)
    if status != OK:
        raise_for(status, path)


def path_argument(path):
    """A path as the library takes it: UTF-8 on Windows; on POSIX the file
    system's own bytes, which are UTF-8 but for names that are not."""
    path = os.fspath(path)
    if isinstance(path, bytes):
        return path
    return path.encode("utf-8") if sys.platform == "win32" else os.fsencode(path)


def version():
    text = _text()
    call("tarvex_version", ctypes.byref(text))
    return _decode(text.value)


def owned_array(address, count, ctype, dtype):
    """A numpy array over `count` values the library handed out at
    `address`, without a copy; the library's memory is given back when the
    array (and every view of it) is gone."""
    if not address:
        return np.zeros(0, dtype=dtype)
    buffer = (ctype * count).from_address(address)
    release = weakref.finalize(buffer, lib.tarvex_free, address)
    release.atexit = False  # the process's memory goes with it
    return np.frombuffer(buffer, dtype=dtype)


def owned_text(address):
    """Text the library handed out, copied, and the library's memory given back."""
    if not address:
        return ""
    try:
        return ctypes.string_at(address).decode("utf-8", "replace")
    finally:
        lib.tarvex_free(address)
