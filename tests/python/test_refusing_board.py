"""A board that never takes a frame: the playback gives up as tarvex-cli's
does, after 30 seconds of refusals, with the board's error, and no call
of the module hangs meanwhile."""

import time

import pytest

import tarvex
from conftest import fixture_file, needs_backend

needs_backend("standin")

REFUSAL_LIMIT = 30  # seconds, as tarvex-cli play


def test_a_board_that_never_accepts_is_bounded(log, standin, tmp_path):
    standin(refuse_for=str(3600 * 1000))
    path = fixture_file(tmp_path, "eight.txt", b"1,2,3,4,5,6,7,8\n")
    with tarvex.open() as board:
        started = time.monotonic()
        with pytest.raises(tarvex.DeviceError):
            board.play(path, rate_khz=125)
        took = time.monotonic() - started
        status = board.status
    assert REFUSAL_LIMIT <= took < REFUSAL_LIMIT + 10, f"gave up after {took:.1f} s"
    assert not status.playing and status.refusals > 0
    assert log.batches() == [] and log.named("DACOutputFrame")


def test_stop_ends_a_playback_whose_board_refuses(log, standin, tmp_path):
    standin(refuse_for=str(3600 * 1000))
    path = fixture_file(tmp_path, "eight.txt", b"1,2,3,4,5,6,7,8\n")
    with tarvex.open() as board:
        board.start(path, rate_khz=125)
        while not log.named("DACOutputFrame"):
            time.sleep(0.02)
        started = time.monotonic()
        board.stop()
        assert time.monotonic() - started < 1 and not board.playing
