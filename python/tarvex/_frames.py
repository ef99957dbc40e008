"""Arrays of frames checked once, before anything reaches the C interface:
integers 0 to 65535, one row a frame, 1 to 8 DACs a frame, never the end
marker unless asked to move it. A refused array names what and where, and
nothing has been played or written."""

import numpy as np

MOST_DACS = 8
LARGEST_VALUE = 65535
END_MARKER = 5000   # the value the file format reads as the end of a line
MOVED_MARKER = 5001  # as generate writes an exact 5000, and the C interface's write moves one


def _where(shape, flat_index):
    """The place of a flat index, as a person would index the array given."""
    frame, dac = np.unravel_index(flat_index, shape)
    return f"[{frame}, {dac}] (frame {frame}, DAC {dac})"


def _first(frames, mask):
    return _where(frames.shape, int(np.argmax(mask)))


def _as_array(data, name):
    if isinstance(data, np.ndarray):
        return data
    try:
        return np.asarray(data)
    except ValueError as error:  # ragged lists
        raise ValueError(f"{name} is not a rectangular array of frames: {error}") from None


def _refuse_kind(array, name):
    kind = array.dtype.kind
    if kind in "iu":
        return
    if kind == "f":
        shaped = array.reshape(-1, 1) if array.ndim == 1 else array
        if np.isnan(shaped).any():
            raise TypeError(f"{name} holds NaN at {_first(shaped, np.isnan(shaped))}; "
                            "give integers from 0 to 65535")
        raise TypeError(f"{name} holds floating-point values ({array.dtype}); give integers from 0 to 65535, "
                        "for instance np.round(data).astype(np.uint16)")
    if kind == "b":
        raise TypeError(f"{name} holds booleans; give integers from 0 to 65535")
    raise TypeError(f"{name} holds {array.dtype} values; give integers from 0 to 65535")


def _refuse_shape(array, name):
    if array.ndim not in (1, 2):
        raise ValueError(f"{name} has shape {array.shape}; give (frames, DACs), or one dimension for one DAC")
    if array.shape[0] == 0:
        raise ValueError(f"{name} holds 0 frames; give at least one")
    dacs = array.shape[1] if array.ndim == 2 else 1
    if not 1 <= dacs <= MOST_DACS:
        raise ValueError(f"{name} has {dacs} columns; a frame holds 1 to {MOST_DACS} DACs")


def _refuse_range(frames, name):
    if frames.dtype.itemsize <= 2 and frames.dtype.kind == "u":
        return
    if frames.min() >= 0 and frames.max() <= LARGEST_VALUE:
        return  # no mask the array's size where nothing is wrong
    low = frames < 0
    if low.any():
        where = _first(frames, low)
        raise ValueError(f"{name} holds {frames.flat[int(np.argmax(low))]} at {where}; values are 0 to 65535")
    high = frames > LARGEST_VALUE
    if high.any():
        where = _first(frames, high)
        raise ValueError(f"{name} holds {frames.flat[int(np.argmax(high))]} at {where}; values are 0 to 65535")


CHUNK_VALUES = 1 << 20  # looked at a piece at a time: the mask stays a megabyte, not the array's size


def end_marker_count(frames):
    """How many values the file format would read as the end of a line."""
    flat = frames.reshape(-1)
    return sum(int(np.count_nonzero(flat[start:start + CHUNK_VALUES] == END_MARKER))
               for start in range(0, flat.size, CHUNK_VALUES))


def checked_frames(data, move_end_marker=False, name="data"):
    """`data` as a C-contiguous (frames, DACs) uint16 array, and
    how many values of 5000 were moved. Raises TypeError or ValueError
    naming the first value at fault."""
    array = _as_array(data, name)
    _refuse_shape(array, name)
    _refuse_kind(array, name)
    frames = array.reshape(-1, 1) if array.ndim == 1 else array
    _refuse_range(frames, name)
    # No copy where the caller's array is already what the library reads:
    # the library copies what it plays in the background, and reads a
    # buffer it writes only during the call.
    frames = np.ascontiguousarray(frames, dtype=np.uint16)
    moved = end_marker_count(frames)
    if not moved:
        return frames, 0
    markers = frames == END_MARKER
    if not move_end_marker:
        more = f" and {moved - 1} more" if moved > 1 else ""
        raise ValueError(f"{name} holds 5000 at {_first(frames, markers)}{more}: the file format reads 5000 as "
                         "the end of a line's values; give move_end_marker=True to move each to 5001, "
                         "as generate does")
    frames = frames.copy()  # the caller's array stays as it was
    frames[markers] = MOVED_MARKER
    return frames, moved
