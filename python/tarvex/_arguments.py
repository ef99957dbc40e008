"""The arguments every part of the module takes the same way: the clock
rate, a duration, and data that is either a path or an array of frames."""

import operator
import os
import warnings

from ._errors import Notice
from ._frames import checked_frames

LOWEST_RATE_KHZ = 1
HIGHEST_RATE_KHZ = 125


def rate_argument(rate_khz):
    """The slider's whole kHz, 1 to 125; anything else is a ValueError."""
    rate = None
    if not isinstance(rate_khz, bool):
        try:
            rate = operator.index(rate_khz)
        except TypeError:
            pass
    if rate is None or not LOWEST_RATE_KHZ <= rate <= HIGHEST_RATE_KHZ:
        raise ValueError(f"rate_khz is the clock in whole kHz from {LOWEST_RATE_KHZ} to {HIGHEST_RATE_KHZ}, "
                         f"not {rate_khz!r}")
    return rate


def milliseconds_argument(seconds, until_stopped):
    """A playing time in whole milliseconds, or `until_stopped` for None."""
    if seconds is None:
        return until_stopped
    if isinstance(seconds, bool) or not isinstance(seconds, (int, float)) or not seconds > 0 \
            or seconds == float("inf"):
        raise ValueError(f"seconds is how long to play, more than 0, or None until stopped; not {seconds!r}")
    return max(1, round(seconds * 1000))


def is_path(data):
    return isinstance(data, (str, bytes, os.PathLike))


def frames_argument(data, move_end_marker):
    """An array of frames, checked and copied, with a notice of the end
    markers moved."""
    frames, moved = checked_frames(data, move_end_marker)
    if moved:
        warnings.warn(f"{moved} value{'s' if moved > 1 else ''} of 5000, the end marker, "
                      f"{'were' if moved > 1 else 'was'} moved to 5001", Notice, stacklevel=3)
    return frames, moved
