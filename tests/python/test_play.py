"""Playing through the module against the recording stand-in: the calls
GO makes for the same file and rate, from a file or from an array of its
frames; the live rate; stop, the with block, garbage collection and the
interpreter's exit; Ctrl-C of a blocking play; a second start."""

import gc
import json
import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import tarvex
from conftest import TIMEOUT, child_environment, fixture_file, needs_backend, start_child

needs_backend("standin")

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
from cli_test import FIXTURE, GO_LOOP, GO_OPENING  # noqa: E402  GO's calls for FIXTURE at 25 kHz

PACE = "20"  # milliseconds a send takes, so that the log stays small


def texts(calls):
    return [call.text for call in calls]


def wait_for(condition, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, f"waited {timeout} s for {what}"
        time.sleep(0.02)


def expect_go_calls(calls, device=0):
    opening = [line.format(d=device) for line in GO_OPENING]
    loop = [line.format(d=device) for line in GO_LOOP]
    assert calls[:len(opening)] == opening
    rest = calls[len(opening):]
    assert len(rest) >= 2 * len(loop), rest
    assert rest == [loop[i % len(loop)] for i in range(len(rest))]


def test_backend_is_the_stand_in(standin_dir):
    found = tarvex.backend()
    assert found == tarvex.Backend(False, os.path.join(standin_dir, "libKestrix.so"), found.reason)
    assert found.reason


def test_a_file_plays_as_go_plays_it(log, standin, tmp_path):
    standin(pace=PACE)
    path = fixture_file(tmp_path, "fixture.txt", FIXTURE)
    with tarvex.open() as board:
        status = board.play(path, rate_khz=25, seconds=0.5)
    expect_go_calls(texts(log.after_detection()))
    played = len(log.played_frames())
    assert not status.playing and played <= status.lines <= played + 3
    assert status.loops == status.lines // 3 and status.refusals == 0 and status.underruns is None


@pytest.mark.parametrize("frames, line", [
    (np.array([[1, 2, 3, 4, 5, 6, 7, 8], [9, 10, 11, 12, 13, 14, 15, 16]] * 3, dtype=np.uint16), "{},{},{},{},{},{},{},{}"),
    (np.array([[1, 2, 3, 4], [5, 6, 7, 8]], dtype=np.uint16), "{},{},{},{},,,,"),
    (np.arange(1, 6, dtype=np.uint16), "{}"),
], ids=["eight DACs", "four DACs, blanks", "one DAC, 1-D"])
def test_an_array_plays_as_the_file_of_its_frames(frames, line, log, standin, tmp_path):
    standin(pace=PACE)
    rows = frames.reshape(len(frames), -1)
    path = fixture_file(tmp_path, "frames.txt", "".join(line.format(*row) + "\n" for row in rows).encode())
    with tarvex.open() as board:
        board.play(path, rate_khz=25, seconds=0.3)
        from_file = texts(log.after_detection())
        board.play(frames, rate_khz=25, seconds=0.3)
        from_array = texts(log.after_detection())[len(from_file):]
    shortest = min(len(from_file), len(from_array))
    assert shortest >= 6 and from_file[:shortest] == from_array[:shortest]
    assert from_array[0] == "DACOutputOpen device=0 clockHz=25000 result=0"


def test_the_examples_play_as_tarvex_cli_plays_them(log, standin, cli, examples):
    """tarvex-cli play is GO's engine (its tests compare it with GO's calls):
    the module gives the same calls, call for call."""
    standin(pace=PACE)
    for path in examples:
        cli_log = log.path + os.path.basename(path) + ".cli"
        result = subprocess.run([cli, "play", path, "--rate", "50", "--for", "300ms", "--quiet"],
                                env=child_environment(KESTRIX_STANDIN_LOG=cli_log), capture_output=True,
                                text=True, timeout=TIMEOUT)
        assert result.returncode == 0, result.stderr
        before = len(log.calls())
        with tarvex.open() as board:
            board.play(path, rate_khz=50, seconds=0.3)
        ours = texts(log.calls()[before:])
        theirs = texts(type(log)(cli_log).calls())
        shortest = min(len(ours), len(theirs))
        assert shortest >= 8 and ours[:shortest] == theirs[:shortest], path


def test_start_rate_changes_in_order_and_stop(log, standin, tmp_path):
    standin(pace="5")
    path = fixture_file(tmp_path, "fixture.txt", FIXTURE)
    with tarvex.open() as board:
        assert board.start(path, rate_khz=25) is None
        assert board.playing and board.rate_khz == 25
        wait_for(lambda: len(log.batches()) >= 2, "two batches")
        for rate in (50, 100, 1, 125, 64):
            board.rate_khz = rate
        assert board.rate_khz == 64
        wait_for(lambda: len(log.named("GenericVendorWrite")) >= 5, "the five divisors")
        board.stop()
        assert not board.playing and not board.status.playing
        stopped = len(log.calls())
        time.sleep(0.2)
        assert len(log.calls()) == stopped, "calls came after stop() returned"
        board.rate_khz = 10  # not playing: at once
        assert [call.number("index") for call in log.named("GenericVendorWrite")] == [240, 120, 12000, 96, 188, 1200]
        board.stop()  # nothing plays: nothing to do


def test_a_second_start_is_refused(log, standin, tmp_path):
    standin(pace=PACE)
    path = fixture_file(tmp_path, "fixture.txt", FIXTURE)
    with tarvex.open() as board:
        board.start(path, rate_khz=25)
        with pytest.raises(tarvex.DeviceError):
            board.start(path, rate_khz=25)
        with pytest.raises(tarvex.DeviceError):
            board.play([[1, 2]], rate_khz=25, seconds=0.1)
        assert board.playing
        board.stop()
    assert len(log.named("DACOutputOpen")) == 1


def test_changing_the_array_after_start_changes_nothing(log, standin):
    standin(pace=PACE)
    frames = np.full((1023, 8), 7, dtype=np.uint16)
    with tarvex.open() as board:
        board.start(frames, rate_khz=25)
        frames[:] = 9
        wait_for(lambda: len(log.batches()) >= 3, "three batches")
        board.stop()
    assert {value for frame in log.played_frames() for value in frame} == {7}


def test_leaving_the_with_block_and_dropping_the_board_stop_it(log, standin, tmp_path):
    standin(pace=PACE)
    path = fixture_file(tmp_path, "fixture.txt", FIXTURE)
    for leave in ("with", "del"):
        if leave == "with":
            with tarvex.open() as board:
                board.start(path, rate_khz=25)
                wait_for(lambda: len(log.batches()) >= 2, "two batches")
            assert board.closed
            with pytest.raises(ValueError, match="closed"):
                board.start(path)
        else:
            board = tarvex.open()
            board.start(path, rate_khz=25)
            wait_for(lambda: len(log.batches()) >= 2, "two batches")
            del board
            gc.collect()
        stopped = len(log.calls())
        time.sleep(0.2)
        assert len(log.calls()) == stopped, f"{leave}: the board played on"
    with tarvex.open() as board:  # nothing is left playing
        board.play(path, rate_khz=25, seconds=0.1)


def test_the_interpreter_s_exit_stops_a_playback(log, standin, tmp_path):
    standin(pace=PACE)
    path = fixture_file(tmp_path, "fixture.txt", FIXTURE)
    script = (f"import tarvex, time\nboard = tarvex.open()\nboard.start({path!r}, rate_khz=25)\n"
              "time.sleep(0.3)\nprint('leaving', flush=True)\n")
    child = start_child(script, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = child.communicate(timeout=TIMEOUT)
    assert child.returncode == 0 and out == "leaving\n" and not err, err
    batches = log.batches()
    assert batches, "nothing was played before the exit"


def test_ctrl_c_of_a_blocking_play(log, standin, tmp_path):
    """In a child interpreter: KeyboardInterrupt within a fraction of a
    second of SIGINT, the board stopped when it comes."""
    standin(pace=PACE)
    path = fixture_file(tmp_path, "fixture.txt", FIXTURE)
    script = f"""
import json, time, tarvex
board = tarvex.open()
try:
    board.play({path!r}, rate_khz=25)
except KeyboardInterrupt:
    interrupted = time.monotonic()
    calls = open({log.path!r}).read().count("\\n")
    time.sleep(0.3)
    print(json.dumps({{"at": interrupted, "playing": board.status.playing,
                       "calls": [calls, open({log.path!r}).read().count("\\n")]}}))
"""
    child = start_child(script, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        wait_for(lambda: len(log.batches()) >= 3, "three batches")
        child.send_signal(signal.SIGINT)
        signalled = time.monotonic()
        out, err = child.communicate(timeout=TIMEOUT)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, err
    report = json.loads(out)
    assert report["at"] - signalled < 0.25, f"KeyboardInterrupt came {report['at'] - signalled:.3f} s after SIGINT"
    assert not report["playing"] and report["calls"][0] == report["calls"][1], report


def test_a_playback_that_fails_raises_its_error(log, tmp_path):
    path = fixture_file(tmp_path, "long.txt", b"1,2\n" + b",".join([b"1"] * 8193) + b"\n")
    with tarvex.open() as board:
        with pytest.raises(tarvex.FileError, match="8193 values") as failed:
            board.play(path, rate_khz=25, seconds=5)
        assert failed.value.line == 2
        assert not board.playing
    opened = len(log.named("DACOutputOpen"))
    with tarvex.open() as board:
        with pytest.raises(tarvex.FileError) as missing:
            board.start(str(tmp_path / "missing.txt"))
        assert missing.value.path == str(tmp_path / "missing.txt")
    assert len(log.named("DACOutputOpen")) == opened, "a file that cannot be read opened the output"


@pytest.mark.parametrize("arguments, text", [
    ({"rate_khz": 0}, "from 1 to 125"), ({"rate_khz": 126}, "from 1 to 125"), ({"rate_khz": 2.5}, "from 1 to 125"),
    ({"seconds": 0}, "more than 0"), ({"seconds": -1}, "more than 0"), ({"seconds": "5"}, "more than 0"),
])
def test_bad_arguments_of_play(arguments, text, log):
    with tarvex.open() as board:
        with pytest.raises(ValueError, match=text):
            board.play([[1, 2]], **arguments)
        with pytest.raises(ValueError, match=text):
            board.start([[1, 2]], **arguments)
        if "rate_khz" in arguments:
            with pytest.raises(ValueError, match=text):
                board.rate_khz = arguments["rate_khz"]
    assert log.after_detection() == []


def test_end_markers_in_play_refused_and_moved(log, standin):
    standin(pace=PACE)
    frames = np.array([[1, 5000]] * 1023, dtype=np.uint16)
    with tarvex.open() as board:
        with pytest.raises(ValueError, match=r"5000 at \[0, 1\] \(frame 0, DAC 1\) and 1022 more"):
            board.play(frames, rate_khz=25, seconds=0.2)
        assert log.after_detection() == []
        with pytest.warns(tarvex.Notice, match="1023 values of 5000"):
            board.play(frames, rate_khz=25, seconds=0.3, move_end_marker=True)
    assert {tuple(frame) for frame in log.played_frames()} == {(1, 5001)}


def test_boards_and_open_by_index(log, standin):
    standin(devices="0x7", products="0=AB,1=4002,2=4001")
    assert tarvex.boards() == [tarvex.BoardInfo(0, 0xAB, False), tarvex.BoardInfo(1, 0x4002, True),
                               tarvex.BoardInfo(2, 0x4001, True)]
    with tarvex.open() as board:
        assert board.index == 1
    with tarvex.open(index=2) as board:
        assert board.index == 2
        board.play([[1, 2]], rate_khz=25, seconds=0.1)
    assert all(call.number("device") == 2 for call in log.named("DACOutputOpen"))
    for index, row in [(0, "0: 00AB <not for this sample>"), (5, "5: <no device at this index>")]:
        with pytest.raises(tarvex.DeviceError, match=row):
            tarvex.open(index=index)
    for index in (8, -1, "1"):
        with pytest.raises(ValueError, match="0 to 7"):
            tarvex.open(index=index)
    standin(devices="0")
    with pytest.raises(tarvex.DeviceError):
        tarvex.open()
