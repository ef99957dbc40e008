"""Arrays that cannot be played or written as they are: each refused with
what is wrong and where, before anything reaches the board or the disk.
Against the recording stand-in, whose log shows that nothing was played."""

import numpy as np
import pytest

import tarvex
from conftest import needs_backend

needs_backend("standin")

GOOD = np.arange(1, 17, dtype=np.uint16).reshape(2, 8)


def with_value(value, dtype=np.int64, at=(1, 3)):
    frames = GOOD.astype(dtype)
    frames[at] = value
    return frames


# (case, the array, the exception, what its text must say)
BAD_ARRAYS = [
    ("floats", GOOD.astype(np.float64), TypeError, ["floating-point", "float64"]),
    ("NaN", with_value(np.nan, np.float64), TypeError, ["NaN at [1, 3] (frame 1, DAC 3)"]),
    ("a negative value", with_value(-1), ValueError, ["-1 at [1, 3] (frame 1, DAC 3)", "0 to 65535"]),
    ("above 65535", with_value(65536, at=(0, 7)), ValueError, ["65536 at [0, 7] (frame 0, DAC 7)", "0 to 65535"]),
    ("far above, signed 32-bit", with_value(70536, np.int32), ValueError, ["70536 at [1, 3]"]),
    ("nine columns", np.ones((4, 9), dtype=np.uint16), ValueError, ["9 columns", "1 to 8 DACs"]),
    ("no columns", np.ones((4, 0), dtype=np.uint16), ValueError, ["0 columns"]),
    ("no frames", np.ones((0, 8), dtype=np.uint16), ValueError, ["0 frames"]),
    ("no frames, 1-D", [], ValueError, ["0 frames"]),
    ("three dimensions", np.ones((2, 2, 2), dtype=np.uint16), ValueError, ["shape (2, 2, 2)"]),
    ("a scalar", np.uint16(7), ValueError, ["shape ()"]),
    ("booleans", np.ones((2, 2), dtype=bool), TypeError, ["booleans"]),
    ("text", np.array([["1", "2"]]), TypeError, ["<U1"]),
    ("ragged lists", [[1, 2], [3]], ValueError, ["not a rectangular array"]),
    ("None in a list", [[1, None]], TypeError, ["object"]),
    ("the end marker", with_value(5000, np.uint16), ValueError,
     ["5000 at [1, 3] (frame 1, DAC 3)", "end of a line", "move_end_marker=True"]),
    ("the end marker, 1-D, twice", np.array([1, 5000, 5000], dtype=np.uint16), ValueError,
     ["5000 at [1, 0] (frame 1, DAC 0) and 1 more"]),
]
IDS = [case[0] for case in BAD_ARRAYS]


def expect_refusal(call, error, texts):
    with pytest.raises(error) as refused:
        call()
    for text in texts:
        assert text in str(refused.value)


@pytest.mark.parametrize("case, frames, error, texts", BAD_ARRAYS, ids=IDS)
def test_play_and_start_refuse_it_and_nothing_plays(case, frames, error, texts, log):
    with tarvex.open() as board:
        expect_refusal(lambda: board.play(frames, rate_khz=25, seconds=0.2), error, texts)
        expect_refusal(lambda: board.start(frames, rate_khz=25), error, texts)
        assert not board.status.playing
    assert log.after_detection() == []


@pytest.mark.parametrize("case, frames, error, texts", BAD_ARRAYS, ids=IDS)
def test_write_refuses_it_and_writes_nothing(case, frames, error, texts, tmp_path):
    path = tmp_path / "out.txt"
    expect_refusal(lambda: tarvex.write(path, frames), error, texts)
    assert list(tmp_path.iterdir()) == []


def test_arrays_taken_as_given(tmp_path):
    """Any integer dtype in range, lists, 1-D for one DAC, a strided view."""
    wide = np.arange(16, dtype=np.int64).reshape(2, 8) + 1
    for frames, expected in [(wide, wide), (wide.tolist(), wide), ([7, 8, 9], [[7], [8], [9]]),
                             (np.asfortranarray(wide), wide), (wide[:, ::2], wide[:, ::2]),
                             (np.array([[0, 65535]], dtype=np.int32), [[0, 65535]])]:
        path = tmp_path / "frames.txt"
        tarvex.write(path, frames, force=True)
        assert np.array_equal(tarvex.read(path), np.asarray(expected, dtype=np.uint16))
