"""A board opened through the C interface: playing a file or an array,
blocking or in the background, the live rate, the status, and a stop
that always comes, whether the script stops it, leaves its with block,
drops the board, is interrupted or ends."""

import ctypes
import weakref
from collections import namedtuple

from . import _clib
from ._arguments import frames_argument, is_path, milliseconds_argument, rate_argument

Status = namedtuple("Status", "playing lines loops sends refusals underruns")
Status.__doc__ = """What the board's latest playback has done so far: whether it plays,
the lines (frames) taken, the loops of the file finished, the batches
sent, the sends the board refused (not ready), and the simulated board's
underruns (times its queue ran dry), None for the maker's board."""

# How long a blocking play waits in the C interface at a time before it
# looks for Ctrl-C: Python runs its signal handlers only between calls.
WAIT_STEP_MS = 50


def _close(handle):
    """Stops what plays and closes the handle; for the board's finalizer,
    which runs at most once: on close(), at garbage collection or at exit."""
    _clib.lib.tarvex_close(handle)


class Board:
    """A board to play on, from ``tarvex.open()``; a context manager whose
    end stops the playback and closes the board.

    ``data`` is a path (str or os.PathLike) of a waveform file, or an
    integer array of frames (frames, 1 to 8 DACs), or 1-D for one DAC,
    of values 0 to 65535. The board plays a copy: changing the array
    afterwards changes nothing. ``rate_khz`` is the slider's whole kHz,
    1 to 125. ``seconds`` is how long to play, None until stopped."""

    def __init__(self, index=None):
        handle = ctypes.c_uint32()
        _clib.call("tarvex_open", _clib.FIRST_PLAYABLE if index is None else _index_argument(index),
                   ctypes.byref(handle))
        self._handle = handle.value
        self._closer = weakref.finalize(self, _close, self._handle)
        found = ctypes.c_int32()
        _clib.call("tarvex_board_index", self._handle, ctypes.byref(found))
        self._index = found.value

    def __repr__(self):
        return f"<tarvex.Board index {self._index}{', closed' if self.closed else ''}>"

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def close(self):
        """Stops the playback, if one runs, and closes the board. Closing
        again does nothing."""
        self._closer()

    @property
    def closed(self):
        return not self._closer.alive

    def _open_handle(self):
        if not self._closer.alive:
            raise ValueError("the board is closed")
        return self._handle

    @property
    def index(self):
        """The device index (0 to 7) the board is at."""
        return self._index

    def start(self, data, rate_khz=10, seconds=None, move_end_marker=False):
        """Starts playing ``data`` in the background and returns once it
        plays; a second start while it plays is a DeviceError. A value of
        5000 in an array (the file format's end of a line) is refused with
        its place unless ``move_end_marker=True``, which plays each as
        5001 (a ``tarvex.Notice`` says how many)."""
        handle = self._open_handle()
        rate = rate_argument(rate_khz)
        milliseconds = milliseconds_argument(seconds, _clib.UNTIL_STOPPED)
        if is_path(data):
            _clib.call("tarvex_start_file", handle, _clib.path_argument(data), rate, milliseconds, path=data)
            return
        frames, _ = frames_argument(data, move_end_marker)
        _clib.call("tarvex_start_frames", handle, frames.ctypes.data_as(ctypes.POINTER(ctypes.c_uint16)),
                   frames.size, frames.shape[0], frames.shape[1], rate, milliseconds)

    def play(self, data, rate_khz=10, seconds=None, move_end_marker=False):
        """Plays ``data`` and returns when ``seconds`` are up (with None,
        only on Ctrl-C). Ctrl-C stops the board and raises
        KeyboardInterrupt within a fraction of a second. Returns the final
        Status; a playback that fails raises its error."""
        started = False
        try:
            self.start(data, rate_khz, seconds, move_end_marker)
            started = True
            while self.wait(WAIT_STEP_MS / 1000):
                pass
        except BaseException:
            # Ctrl-C, or the playback's own error: the board is left stopped,
            # and the exception is the one that came, not the stop's report.
            # A start refused (another playback runs) stops nothing.
            if started:
                _clib.lib.tarvex_stop(self._handle)
            raise
        return self.status

    def wait(self, timeout=None):
        """Waits at most ``timeout`` seconds (None: until it ends) for the
        playback to end; True while it still plays. A playback that ended
        with an error raises it."""
        handle = self._open_handle()
        playing = ctypes.c_int32()
        if timeout is None:
            # In short steps, so that Ctrl-C reaches the script.
            while True:
                _clib.call("tarvex_wait", handle, WAIT_STEP_MS, ctypes.byref(playing))
                if not playing.value:
                    return False
        milliseconds = max(0, min(round(timeout * 1000), 2**31 - 1))
        _clib.call("tarvex_wait", handle, milliseconds, ctypes.byref(playing))
        return bool(playing.value)

    def stop(self):
        """Stops the playback and returns once the engine has stopped;
        does nothing when none plays. A playback that had already ended
        with an error raises it."""
        _clib.call("tarvex_stop", self._open_handle())

    @property
    def rate_khz(self):
        """The clock in whole kHz, 1 to 125. Setting it is the slider's
        change: the divisor goes to the board at once, playing or not."""
        return self._state().rate_khz

    @rate_khz.setter
    def rate_khz(self, rate_khz):
        _clib.call("tarvex_set_rate", self._open_handle(), rate_argument(rate_khz))

    @property
    def playing(self):
        return bool(self._state().playing)

    @property
    def status(self):
        """The latest playback's Status."""
        state = self._state()
        return Status(bool(state.playing), state.lines, state.loops, state.sends, state.refusals,
                      state.underruns if state.underruns_known else None)

    def _state(self):
        state = _clib.PlaybackStateStruct()
        _clib.call("tarvex_state", self._open_handle(), ctypes.byref(state))
        return state


def _index_argument(index):
    if isinstance(index, bool) or not isinstance(index, int) or not 0 <= index < _clib.BOARD_INDICES:
        raise ValueError(f"index is a device index from 0 to {_clib.BOARD_INDICES - 1}, not {index!r}")
    return index
