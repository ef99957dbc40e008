"""Files without a board: generate, write, read and check, each against
what tarvex-cli makes and says of the same input."""

import json
import subprocess

import numpy as np
import pytest

import tarvex
from conftest import fixture_file

WAVES = ("sine:1k,amp=20000,offset=32768", "square:250")


def cli_run(cli, *arguments):
    return subprocess.run([cli, *arguments], capture_output=True, text=True, timeout=60)


def test_generate_gives_what_tarvex_cli_generate_writes(cli, tmp_path):
    for waves, rate, lines in [(WAVES, 100, None), (("sine:1234",), 10, 4000), (("triangle:1k",) * 8, 125, None)]:
        path = tmp_path / "cli.txt"
        arguments = ["generate", *waves, "--rate", str(rate), "-o", str(path), "--force"]
        result = cli_run(cli, *arguments, *(["--lines", str(lines)] if lines else []))
        assert result.returncode == 0, result.stderr
        made = tarvex.generate(*waves, rate_khz=rate, lines=lines)
        assert made.dtype == np.uint16 and made.shape[1] == len(waves)
        assert np.array_equal(made, tarvex.read(path))
        # write gives the very bytes generate wrote.
        ours = tmp_path / "ours.txt"
        tarvex.write(ours, made, force=True)
        assert ours.read_bytes() == path.read_bytes()


def test_generate_refuses_what_tarvex_cli_refuses():
    for waves, rate, text in [(("wobble:1k",), 10, 'no shape "wobble"'),
                              (("sine:5001",), 10, "DAC 0: 5001 Hz is above half the rate"),
                              (("sine:1k,amp=70000",), 10, "amp must be a code from 0 to 65535")]:
        with pytest.raises(ValueError, match=text):
            tarvex.generate(*waves, rate_khz=rate)
    with pytest.raises(ValueError, match="1 to 8 waves"):
        tarvex.generate(*["dc"] * 9)
    with pytest.raises(ValueError, match="1 to 8 waves"):
        tarvex.generate()
    with pytest.raises(TypeError, match="wave 1"):
        tarvex.generate("dc", 5)


def test_generate_says_what_it_moved():
    with pytest.warns(tarvex.Notice, match="DAC 0"):
        tarvex.generate("sine:1234.5678", lines=1000)


@pytest.mark.parametrize("rate", [0, 126, -1, 10.5, 10.0, "10", True, None])
def test_a_rate_outside_1_to_125_whole_khz(rate, tmp_path):
    path = fixture_file(tmp_path, "one.txt", b"1,2\n")
    for call in (lambda: tarvex.check(path, rate), lambda: tarvex.generate("dc", rate_khz=rate)):
        with pytest.raises(ValueError, match="whole kHz from 1 to 125"):
            call()


@pytest.mark.parametrize("frames", [
    np.arange(80, dtype=np.uint16).reshape(10, 8),
    np.array([[0, 65535, 4999, 5001]], dtype=np.uint16),
    np.arange(1, 1001, dtype=np.uint16),
    np.random.default_rng(7).choice(np.setdiff1d(np.arange(65536), [5000]), (5000, 3)).astype(np.uint16),
], ids=["eight DACs", "edges", "one DAC, 1-D", "random, three DACs"])
def test_write_then_read_gives_the_array_back(frames, tmp_path):
    path = tmp_path / "frames.txt"
    assert tarvex.write(path, frames) == 0
    back = tarvex.read(path)
    assert back.dtype == np.uint16 and np.array_equal(back, frames.reshape(len(frames), -1))
    text = path.read_bytes()
    assert b"\r" not in text and all(line.count(b",") == 7 for line in text.splitlines())


def test_write_never_replaces_a_file_unless_forced(tmp_path):
    path = tmp_path / "kept.txt"
    path.write_bytes(b"kept\n")
    with pytest.raises(tarvex.FileError) as refused:
        tarvex.write(path, [[1, 2]])
    assert refused.value.path and path.read_bytes() == b"kept\n"
    tarvex.write(path, [[1, 2]], force=True)
    assert path.read_bytes() == b"1,2,,,,,,\n"
    assert sorted(item.name for item in tmp_path.iterdir()) == ["kept.txt"]


def test_end_markers_refused_by_write_and_moved_when_asked(tmp_path):
    frames = np.array([[1, 5000], [5000, 5000], [3, 4]], dtype=np.uint16)
    path = tmp_path / "moved.txt"
    with pytest.raises(ValueError, match=r"5000 at \[0, 1\] \(frame 0, DAC 1\) and 2 more"):
        tarvex.write(path, frames)
    assert not path.exists()
    with pytest.warns(tarvex.Notice, match="3 values of 5000"):
        assert tarvex.write(path, frames, move_end_marker=True) == 3
    assert np.array_equal(tarvex.read(path), [[1, 5001], [5001, 5001], [3, 4]])
    assert frames[1, 1] == 5000, "the caller's array was changed"


def test_read_of_lines_that_differ(tmp_path):
    path = fixture_file(tmp_path, "ragged.txt", b"1,2,3\n4,5,6\n7,,9\n\n1,5000,3\r\n0x10,$20,-1,8\n")
    with pytest.raises(tarvex.FileError) as refused:
        tarvex.read(path)
    assert refused.value.line == 3 and refused.value.path == path and "line 3" in str(refused.value)
    values, counts = tarvex.read(path, ragged=True)
    assert counts.tolist() == [3, 3, 1, 0, 1, 4]
    assert values.tolist() == [[1, 2, 3, 0], [4, 5, 6, 0], [7, 0, 0, 0], [0, 0, 0, 0], [1, 0, 0, 0],
                               [16, 32, 65535, 8]]


def test_read_of_files_that_cannot_be_read(tmp_path):
    missing = str(tmp_path / "missing.txt")
    for path in (missing, str(tmp_path)):
        with pytest.raises(tarvex.FileError) as refused:
            tarvex.read(path)
        assert refused.value.path == path and path in str(refused.value)
    long_line = fixture_file(tmp_path, "long.txt", b"1,2\n" + b",".join([b"1"] * 8193) + b"\n")
    with pytest.raises(tarvex.FileError) as refused:
        tarvex.read(long_line)
    assert refused.value.line == 2 and "8193 values" in str(refused.value)


CHECKED = [
    ("findings", b"1,70536,3\n,5\n1,2,3,4,,,,\nabc\n1, 5000\n", 25),
    ("empty lines only", b"\n\n", 10),
    ("a line too long", b"1\n" + b",".join([b"7"] * 8193) + b"\n", 125),
    ("no lines", b"", 1),
]


@pytest.mark.parametrize("name, content, rate", CHECKED, ids=[case[0] for case in CHECKED])
def test_check_equals_tarvex_cli_check_json(name, content, rate, cli, tmp_path):
    path = fixture_file(tmp_path, "checked.txt", content)
    printed = cli_run(cli, "check", path, "--json", "--rate", str(rate))
    assert printed.stdout, printed.stderr
    assert tarvex.check(path, rate) == json.loads(printed.stdout)


def test_check_of_the_examples(cli, examples):
    for path in examples:
        assert tarvex.check(path) == json.loads(cli_run(cli, "check", path, "--json").stdout), path


def test_check_of_a_missing_file(tmp_path):
    missing = str(tmp_path / "missing.txt")
    with pytest.raises(tarvex.FileError, match="missing.txt") as refused:
        tarvex.check(missing)
    assert refused.value.path == missing
