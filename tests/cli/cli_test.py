#!/usr/bin/env python3
"""The built tarvex-cli, run as a script or a person at a terminal runs it.

    cli_test.py GROUP --cli PATH --standin-dir DIR --incomplete-standin-dir DIR
                --version X.Y [--runner CMD]

GROUP is usage, scan, check, play, status, generate, plot or stdin. --runner goes before the program
(for instance "wine" for tarvex-cli.exe). Each case says what it checks
when it fails; the group fails if any case does.
"""

import argparse
import fcntl
import json
import math
import os
import pty
import re
import select
import shlex
import shutil
import signal
import subprocess
import struct
import sys
import tempfile
import termios
import time
from xml.etree import ElementTree
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from standin_log import CallLog  # noqa: E402

TIMEOUT = 30  # seconds any one run may take
SUMMARY = re.compile(r"(\d+) lines played, (\d+) loops of the file, (\d+) board refusals \(not-ready answers\), "
                     r"([0-9.]+) s")
UNDERRUNS = re.compile(r" s, (\d+) underruns? \(the simulated board's queue ran dry\)$", re.M)


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


class Cli:
    def __init__(self, options, scratch):
        self.command = shlex.split(options.runner) + [os.path.abspath(options.cli)]
        self.standin_dir = options.standin_dir
        self.incomplete_standin_dir = options.incomplete_standin_dir
        self.version = options.version
        self.scratch = scratch

    def environment(self, log=None, library_dir=None, **standin):
        """Finds the stand-in (or `library_dir`) through LD_LIBRARY_PATH
        when a log or a setting is given, else no maker's library at all."""
        env = {key: value for key, value in os.environ.items() if not key.startswith("KESTRIX_STANDIN_")}
        library_dir = library_dir or (self.standin_dir if log or standin else None)
        if library_dir:
            env["LD_LIBRARY_PATH"] = os.pathsep.join(filter(None, [library_dir, env.get("LD_LIBRARY_PATH")]))
        if log:
            env["KESTRIX_STANDIN_LOG"] = log
        env.update({"KESTRIX_STANDIN_" + key.upper(): value for key, value in standin.items()})
        return env

    def run(self, *arguments, env=None):
        return subprocess.run(self.command + list(arguments), env=env or self.environment(), capture_output=True,
                              text=True, errors="replace", timeout=TIMEOUT)

    def start(self, *arguments, env, **kwargs):
        return subprocess.Popen(self.command + list(arguments), env=env, **kwargs)

    def file(self, name, content):
        path = os.path.join(self.scratch, name)
        with open(path, "wb") as out:
            out.write(content)
        return path


# ---- usage ----

def usage_cases(cli):
    fixture = cli.file("usage.txt", b"1,2,3,4,5,6,7,8\n")
    # (arguments, exit status, stream, text it must hold)
    return [
        ([], 2, "stderr", "subcommand"),
        (["frobnicate"], 2, "stderr", "frobnicate"),
        (["play"], 2, "stderr", "FILE"),
        (["play", fixture, "--rate", "0"], 2, "stderr", "--rate"),
        (["play", fixture, "--rate", "126"], 2, "stderr", "--rate"),
        (["check", fixture, "--rate", "fast"], 2, "stderr", "--rate"),
        (["play", fixture, "--device", "8"], 2, "stderr", "--device"),
        (["play", fixture, "--for", "1.5"], 2, "stderr", "not a duration such as 500ms, 10s, 2m, 1h or 3 (seconds): 1.5"),
        (["play", fixture, "--for", "10x"], 2, "stderr", "--for"),
        (["play", fixture, "--for", "0"], 2, "stderr", "--for"),
        (["play", fixture, "--for", "0s"], 2, "stderr", "--for"),
        (["check", fixture, "--bogus"], 2, "stderr", "--bogus"),
        (["--help"], 0, "stdout", "check"),
        (["play", "--help"], 0, "stdout", "--for"),
        (["play", "--help"], 0, "stdout", "--spin"),
        (["check", "--help"], 0, "stdout", "--json"),
        (["scan", "--help"], 0, "stdout", "scan"),
        (["--version"], 0, "stdout", "tarvex-cli " + cli.version),
        (["generate", "--help"], 0, "stdout", "--lines"),
        (["plot", "--help"], 0, "stdout", "--loops"),
        (["generate"], 2, "stderr", "WAVE"),
        (["generate"] + ["dc"] * 9, 2, "stderr", "At Most 8"),
        (["generate", "sine"], 2, "stderr", "sine needs a frequency"),
        (["generate", "sine:0"], 2, "stderr", '"0" is not a frequency'),
        (["generate", "sine:fast"], 2, "stderr", '"fast" is not a frequency'),
        (["generate", "sine:1kHzz"], 2, "stderr", '"1kHzz" is not a frequency'),
        (["generate", "wobble:1k"], 2, "stderr", 'no shape "wobble"'),
        (["generate", "noise:1k"], 2, "stderr", "noise takes no frequency"),
        (["generate", "sine:1k,duty=20"], 2, "stderr", 'sine takes no key "duty"'),
        (["generate", "sine:1k,amp=70000"], 2, "stderr", "amp must be a code from 0 to 65535"),
        (["generate", "sawtooth:1k,falling=2"], 2, "stderr", "falling must be 0 or 1"),
        (["generate", "sine:1k,phase"], 2, "stderr", "is not KEY=VALUE"),
        (["generate", "sine:5001"], 2, "stderr", "DAC 0: 5001 Hz is above half the rate (5000 Hz at --rate 10)"),
        (["generate", "dc", "square:60k", "--rate", "100"], 2, "stderr",
         "DAC 1: 60000 Hz is above half the rate (50000 Hz at --rate 100), the highest a square or sawtooth wave takes"),
        (["generate", "sawtooth:5001"], 2, "stderr", "the highest a square or sawtooth wave takes"),
        # At exactly half the rate a sine or a triangle gives one value on every line.
        (["generate", "sine:5k"], 2, "stderr", "DAC 0: 5000 Hz is half the rate (5000 Hz at --rate 10), where a sine "
                                               "wave gives the same value on every line; a sine or triangle wave must "
                                               "lie below it"),
        (["generate", "dc", "triangle:50k", "--rate", "100"], 2, "stderr",
         "DAC 1: 50000 Hz is half the rate (50000 Hz at --rate 100), where a triangle wave"),
        (["generate", "triangle:6k"], 2, "stderr", "above half the rate (5000 Hz at --rate 10); a sine or triangle"),
        (["generate", "sine:1k", "--lines", "2"], 2, "stderr",
         "DAC 0: a loop of 2 lines holds no period of a sine wave below half the rate; give --lines 3 or more"),
        (["generate", "sine:1234.5678"], 2, "stderr",
         "DAC 0: 1234.5678 Hz needs 50000000 lines; the nearest that fits 10000000 lines is 1234.568 Hz"),
        (["generate", "sine:1k", "sine:0.0001"], 2, "stderr", "DAC 1: 0.0001 Hz needs 100000000 lines"),
        (["generate", "sine:1k", "--lines", "0"], 2, "stderr", "--lines"),
        (["generate", "sine:1k", "--lines", "10000001"], 2, "stderr", "--lines"),
        (["generate", "sine:1k", "--lines", "1"], 2, "stderr", "holds no period"),
        (["generate", "sine:1k", "--rate", "126"], 2, "stderr", "--rate"),
        (["plot"], 2, "stderr", "FILE"),
        (["plot", fixture, "--loops", "0"], 2, "stderr", "--loops"),
        (["plot", fixture, "--rate", "0"], 2, "stderr", "--rate"),
    ]


def terminal_output(process, main, what):
    """Everything `process` writes to the pseudo-terminal whose main side is
    `main`, until it ends; closes `main`."""
    written = b""
    try:
        while True:
            ready, _, _ = select.select([main], [], [], TIMEOUT)
            expect(ready, f"{what} wrote nothing to the terminal and did not end")
            try:
                chunk = os.read(main, 4096)
            except OSError:  # the terminal closed: the program has ended
                break
            if not chunk:
                break
            written += chunk
        process.wait(10)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(main)
    return written


HELP_COLUMN = 30  # where the descriptions start, beside the names


def help_on_terminal(cli, columns, *arguments):
    """What the program writes to a terminal of `columns` columns."""
    main, secondary = pty.openpty()
    fcntl.ioctl(secondary, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    process = cli.start(*arguments, env=cli.environment(), stdin=subprocess.DEVNULL, stdout=secondary,
                        stderr=subprocess.DEVNULL)
    os.close(secondary)
    return terminal_output(process, main, "the help").decode().replace("\r\n", "\n")


def run_help(cli):
    """The help wraps at word boundaries at the terminal's width, 80 through
    a pipe; the words are the same whatever the width."""
    generate = cli.run("generate", "--help").stdout
    expect("generate [OPTIONS] WAVE [WAVE ...]" in generate and "(1x)" not in generate,
           f"generate --help does not show WAVE [WAVE ...]:\n{generate}")
    for arguments in (["--help"], ["play", "--help"], ["generate", "--help"], ["plot", "--help"]):
        shown = {80: cli.run(*arguments).stdout}
        # Through Wine, a terminal of this system is no console.
        if len(cli.command) == 1:
            shown.update({columns: help_on_terminal(cli, columns, *arguments) for columns in (60, 100, 300)})
        words = shown[80].split()
        for columns, text in shown.items():
            expect(text.split() == words, f"{arguments} at {columns} columns breaks or loses words:\n{text}")
            # Only a word longer than the room beside the names' column may pass the edge.
            wide = [line for line in text.splitlines() if len(line) >= columns and " " in line[HELP_COLUMN:].strip()]
            expect(not wide, f"{arguments}: lines of {columns} columns or more at {columns}: {wide}")
        if 300 in shown:
            expect(len(shown[300].splitlines()) < len(shown[60].splitlines()),
                   f"{arguments}: the help is no narrower at 60 columns than at 300")


def run_usage(cli):
    for arguments, status, stream, text in usage_cases(cli):
        result = cli.run(*arguments)
        output = getattr(result, stream)
        expect(result.returncode == status, f"{arguments}: status {result.returncode}, not {status}\n{result.stderr}")
        expect(text in output, f"{arguments}: {stream} does not say {text!r}:\n{output}")
    run_help(cli)


# ---- scan ----

def rows(present):
    """Rows 0 to 7 as the device selection shows them; `present` by index."""
    return [f"{i}: {present.get(i, '<no device at this index>')}" for i in range(8)]


PLAYABLE = "Tarvex  [playable]"
# (what the stand-in reports, the rows, exit status)
SCAN_CASES = [
    ({"devices": "0x7", "products": "0=4001,1=AB,2=4002"},
     rows({0: PLAYABLE, 1: "00AB <not for this sample>", 2: PLAYABLE}), 0),
    ({"devices": "0x80", "products": "7=89ABCDEF"}, rows({7: "89ABCDEF <not for this sample>"}), 3),
    ({"devices": "0"}, rows({}), 3),
    # Index 1's query fails and leaves the product ID of index 0, as the dialog shows it.
    ({"devices": "0x3", "products": "0=4001"}, rows({0: PLAYABLE, 1: PLAYABLE}), 0),
    # Devices above index 7 are never listed.
    ({"devices": "0x100", "products": "8=4001"}, rows({}), 3),
]


def run_scan(cli):
    library = os.path.join(cli.standin_dir, "libKestrix.so")
    for standin, expected_rows, status in SCAN_CASES:
        result = cli.run("scan", env=cli.environment(**standin))
        lines = result.stdout.splitlines()
        expect(result.returncode == status, f"{standin}: status {result.returncode}, not {status}")
        expect(lines[:8] == expected_rows, f"{standin}: rows {lines[:8]}, not {expected_rows}")
        expect(lines[8:] == [f"The maker's library at {library} answers."], f"{standin}: {lines[8:]}")

    # Without the maker's library, and with one that cannot be used, the simulated board answers.
    result = cli.run("scan", env=cli.environment())
    expect(result.returncode == 0 and result.stdout.splitlines()[0] == "0: " + PLAYABLE, f"simulated: {result.stdout}")
    expect("simulated board answers, as no maker's library was found" in result.stdout, result.stdout)
    result = cli.run("scan", env=cli.environment(library_dir=cli.incomplete_standin_dir))
    incomplete = os.path.join(cli.incomplete_standin_dir, "libKestrix.so")
    expect(f"simulated board answers, as the maker's library at {incomplete} could not be used: " in result.stdout
           and "DACOutputFrame" in result.stdout, f"an incomplete library: {result.stdout}")
    if not cli.command[:-1]:
        run_scan_unreadable_library(cli, library)


def run_scan_unreadable_library(cli, library):
    """A library that is there but cannot be read is found and unusable like
    any other, never "no maker's library was found". Root reads every file,
    so then it runs as nobody."""
    folder = os.path.join(cli.scratch, "unreadable")
    os.makedirs(folder)
    unreadable = os.path.join(folder, "libKestrix.so")
    shutil.copy(library, unreadable)
    os.chmod(unreadable, 0)
    os.chmod(cli.scratch, 0o755)
    as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if os.geteuid() == 0 else []
    result = subprocess.run(as_nobody + cli.command + ["scan"], env=cli.environment(library_dir=folder),
                            capture_output=True, text=True, timeout=TIMEOUT)
    expect(f"simulated board answers, as the maker's library at {unreadable} could not be used: " in result.stdout
           and "Permission denied" in result.stdout, f"an unreadable library: {result.stdout}{result.stderr}")


# ---- check ----

def entries(count, entry="1"):
    return ",".join([entry] * count).encode()


def listed(kind, *findings):
    """The findings of one kind: (line, entry, text) each."""
    return {kind: [{"line": line, "entry": entry, "text": text} for line, entry, text in findings]}


def no_values(*findings):
    """Lines that play as frames without values: (line, entry, text, why) each."""
    return {"no_values": [{"line": line, "entry": entry, "text": text, "why": why}
                          for line, entry, text, why in findings]}


# (name, file content, findings listed by kind, values per line, exit status)
CHECK_CASES = [
    ("eight values", b"1,2,3,4,5,6,7,8\n9,10,11,12,13,14,15,16\n", {}, {8: 2}, 0),
    ("blank entries leave DACs out", b"1,2,3,4,,,,\n1,2,3,4,5,6,7,8,\n", {}, {4: 1, 8: 1}, 0),
    ("70536 is the end marker", b"1,70536,3\n", {**listed("end_marker", (1, 2, "70536")),
                                                 **listed("ignored_text", (1, 2, ",3"))}, {1: 1}, 1),
    ("-60536 is the end marker", b"1,-60536\n", listed("end_marker", (1, 2, "-60536")), {1: 1}, 1),
    ("0x1388 is the end marker", b"1,0x1388,1\n", {**listed("end_marker", (1, 2, "0x1388")),
                                                    **listed("ignored_text", (1, 2, ",1"))}, {1: 1}, 1),
    ("$1388 is the end marker", b"7,$1388\n", listed("end_marker", (1, 2, "$1388")), {1: 1}, 1),
    ("5000 itself", b"1, 5000,,,\n", listed("end_marker", (1, 2, " 5000")), {1: 1}, 1),
    ("not a number", b"1,abc,3\n", {**listed("not_a_number", (1, 2, "abc")),
                                    **listed("ignored_text", (1, 2, ",3"))}, {1: 1}, 1),
    ("a tab before a number", b"1,\t5\n", listed("not_a_number", (1, 2, "\t5")), {1: 1}, 1),
    ("a lone hexadecimal prefix", b"1,$\n", listed("not_a_number", (1, 2, "$")), {1: 1}, 1),
    ("a lone 0x after a value", b"1,0x\n", listed("not_a_number", (1, 2, "0x")), {1: 1}, 1),
    ("signed hexadecimal", b"1,-0x10\n1,+$10\n1,-x10\n",
     listed("not_a_number", (1, 2, "-0x10"), (2, 2, "+$10"), (3, 2, "-x10")), {1: 3}, 1),
    ("a space after a number", b"1,7 ,8\n", {**listed("text_after_number", (1, 2, "7 ")),
                                             **listed("ignored_text", (1, 2, ",8"))}, {1: 1}, 1),
    ("a letter after a number", b"1,12a\n", listed("text_after_number", (1, 2, "12a")), {1: 1}, 1),
    ("beyond 32 bits, decimal", b"1,2147483648\n", listed("beyond_32_bits", (1, 2, "2147483648")), {1: 1}, 1),
    ("beyond 32 bits, hexadecimal", b"1,0x100000000\n", listed("beyond_32_bits", (1, 2, "0x100000000")),
     {1: 1}, 1),
    ("the lowest 32-bit value plays", b"-2147483648\n", {}, {1: 1}, 0),
    ("a blank entry before more values", b"1,,3\n", listed("ignored_text", (1, 2, ",3")), {1: 1}, 1),
    ("a line of exactly 8192 values", entries(8192) + b"\n", {}, {8192: 1}, 0),
    ("only empty lines", b"\n\n\n", no_values((1, 0, "", "empty"), (2, 0, "", "empty"), (3, 0, "", "empty")),
     {0: 3}, 0),
    # Every line whose first entry ends the values plays as an empty line
    # does, and is told so, with why. Blank entries and spaces are frames
    # without values as the format defines them; an entry that ends the
    # values, or text after a blank one, is something written that plays
    # as nothing, wherever it stands, and its text after the end is ignored.
    ("lines of blank entries and spaces", b",,,,,,,\n   \n, ,\n1,2\n",
     no_values((1, 1, "", "blank"), (2, 1, "", "blank"), (3, 1, "", "blank")), {0: 3, 2: 1}, 0),
    ("text after a blank first entry", b",5\n", {**no_values((1, 1, ",5", "blank_before_text")),
                                                **listed("ignored_text", (1, 1, ",5"))}, {0: 1}, 1),
    ("a first entry that is not a number", b"abc\n1,2\n", no_values((1, 1, "abc", "not_a_number")),
     {0: 1, 2: 1}, 1),
    ("values after a first entry that is not a number", b"foo,1,2,3,4,5,6,7\n",
     {**no_values((1, 1, "foo", "not_a_number")), **listed("ignored_text", (1, 1, ",1,2,3,4,5,6,7"))}, {0: 1}, 1),
    ("signed hexadecimal first", b"-0x10\n", no_values((1, 1, "-0x10", "not_a_number")), {0: 1}, 1),
    ("the end marker first", b" 5000,1\n", {**no_values((1, 1, " 5000", "end_marker")),
                                             **listed("ignored_text", (1, 1, ",1"))}, {0: 1}, 1),
    ("a letter after the first number", b"1x\n", no_values((1, 1, "1x", "text_after_number")), {0: 1}, 1),
    ("the first number beyond 32 bits", b"99999999999\n", no_values((1, 1, "99999999999", "beyond_32_bits")),
     {0: 1}, 1),
    ("empty lines and such lines, under the one heading", b"1,2,3,4,5,6,7,8\nfoo\n70536,1\n\n1,2,3,4,5,6,7,8\n",
     {**no_values((2, 1, "foo", "not_a_number"), (3, 1, "70536", "end_marker"), (4, 0, "", "empty")),
      **listed("ignored_text", (3, 1, ",1"))}, {0: 3, 8: 2}, 1),
    # Beyond the eighth entry there is no DAC to name.
    ("a finding in the ninth entry", entries(8) + b",abc\n", listed("not_a_number", (1, 9, "abc")), {8: 1}, 1),
    ("CR LF line ends", b"1,2\r\n3,4\r\n", {}, {2: 2}, 0),
    ("lone CR line ends", b"1,2\r3,4\r", {}, {2: 2}, 0),
    ("a final line without an end", b"1,2\n3,4", {}, {2: 2}, 0),
]


def expect_findings(name, document, findings):
    for kind, found in document["findings"].items():
        wanted = findings.get(kind, [])
        expect(found["count"] == len(wanted) and found["listed"] == wanted,
               f"{name}: {kind} findings are {found}, not {wanted}")


def run_check_table(cli):
    for name, content, findings, per_line, status in CHECK_CASES:
        path = cli.file("check.txt", content)
        result = cli.run("check", path, "--json")
        expect(result.returncode == status, f"{name}: status {result.returncode}, not {status}\n{result.stderr}")
        document = json.loads(result.stdout)
        expect_findings(name, document, findings)
        found_per_line = {entry["values"]: entry["lines"] for entry in document["values_per_line"]}
        expect(found_per_line == per_line, f"{name}: values per line {found_per_line}, not {per_line}")
        expect(document["plays_as_written"] == (status == 0), f"{name}: plays_as_written is wrong")
        text = cli.run("check", path)
        verdict = "The file plays as written.\n" if status == 0 else "Some frames play otherwise than they read.\n"
        expect(text.returncode == status and text.stdout.endswith(verdict),
               f"{name}: the text report's status is {text.returncode}, its verdict\n{text.stdout}")


def run_check_special(cli):
    # A line too long for a frame: the engine's own message, once as a finding, once as where it stops.
    path = cli.file("long.txt", b"1,2\n" + entries(8193) + b"\n")
    result = cli.run("check", path, "--json")
    message = f'Line 2 of the data file "{path}" holds 8193 values; a frame holds at most 8192.'
    document = json.loads(result.stdout)
    expect(result.returncode == 1, f"too long: status {result.returncode}")
    expect(document["findings"]["too_long"]["listed"] == [{"line": 2, "entry": 0, "text": message}],
           f"too long: {document['findings']['too_long']}")
    expect(document["playback_stops"] == message, f"too long: playback stops with {document['playback_stops']}")

    # The text report names the entry and its DAC as the JSON does.
    path = cli.file("dac.txt", b"1,abc\n")
    text = cli.run("check", path).stdout
    expect('  line 1, entry 2 (DAC 1): "abc"\n' in text, f"1,abc in the text report:\n{text}")
    path = cli.file("ninth.txt", entries(8) + b",abc\n,5\n")
    text = cli.run("check", path).stdout
    expect('  line 1, entry 9: "abc"\n' in text and "DAC 8" not in text, f"entry 9 in the text report:\n{text}")
    expect("lines that play as frames without values, as an empty line does: 1\n"
           '  line 2: a blank first entry, and ",5" after it, which playback ignores\n' in text,
           f"a line without values in the text report:\n{text}")

    # More than 20 of a kind: 20 listed, the rest counted.
    path = cli.file("many.txt", b"1,5000\n" * 25)
    document = json.loads(cli.run("check", path, "--json").stdout)
    markers = document["findings"]["end_marker"]
    expect(markers["count"] == 25 and [f["line"] for f in markers["listed"]] == list(range(1, 21)),
           f"25 end markers: {markers}")
    expect("  and 5 more\n" in cli.run("check", path).stdout, "the text report does not say 'and 5 more'")

    # Batches and the loop's length: two lines of 8 values and one of 4.
    path = cli.file("batches.txt", b"1,2,3,4,5,6,7,8\n1,2,3,4,5,6,7,8\n1,2,3,4,,,,\n")
    document = json.loads(cli.run("check", path, "--json", "--rate", "25").stdout)
    expected = [{"sends": 1, "sizes": [{"values_per_frame": 8, "frames": 2, "sends": 1}]},
                {"sends": 2, "sizes": [{"values_per_frame": 4, "frames": 1, "sends": 1},
                                       {"values_per_frame": 8, "frames": 2, "sends": 1}]}]
    expect(document["batches"] == expected, f"batches: {document['batches']}")
    expect(abs(document["loop_seconds"] - 3 / 25000) < 1e-12, f"loop of 3 lines at 25 kHz: {document['loop_seconds']}")
    expect(document["blank_ends"] == {"lines": 1, "entries": 4}, f"blank ends: {document['blank_ends']}")

    # A file that cannot be played or read: the window's messages, status 1.
    empty = cli.file("empty.txt", b"")
    result = cli.run("check", empty, "--json")
    expect(result.returncode == 1 and json.loads(result.stdout)["playback_stops"] ==
           f'The data file "{empty}" has no lines.', f"an empty file: {result.returncode} {result.stdout}")
    missing = os.path.join(cli.scratch, "missing.txt")
    result = cli.run("check", missing)
    expect(result.returncode == 1 and f'Cannot open the data file "{missing}"' in result.stderr and not result.stdout,
           f"a missing file: {result.returncode} {result.stderr}")


def run_check(cli):
    run_check_table(cli)
    run_check_special(cli)


# ---- play ----

FIXTURE = b"1,2,3,4,5,6,7,8\n9,10,11,12,13,14,15,16\n1,2,3,4,,,,\n"
# What GO sends for FIXTURE at 25 kHz after detection: the output opened,
# 8 values per frame, then per loop a batch of the two full lines when the
# short one arrives, and a batch of the short one when the next full one does.
GO_OPENING = [
    "DACOutputOpen device={d} clockHz=25000 result=0",
    "DACOutputSetCount device={d} count=8 result=0",
    "DACOutputSetCount device={d} count=8 result=0",
    "DACOutputFrame device={d} frames=2 count=8 values=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16 result=0",
    "DACOutputSetCount device={d} count=4 result=0",
]
GO_LOOP = [
    "DACOutputFrame device={d} frames=1 count=4 values=1,2,3,4 result=0",
    "DACOutputSetCount device={d} count=8 result=0",
    "DACOutputFrame device={d} frames=2 count=8 values=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16 result=0",
    "DACOutputSetCount device={d} count=4 result=0",
]
PACE = "20"  # milliseconds a send takes, so the log stays small


def summary(stderr):
    found = SUMMARY.search(stderr)
    expect(found, f"no summary on stderr:\n{stderr}")
    return [int(found[1]), int(found[2]), int(found[3]), float(found[4])]


def expect_go_calls(log, device):
    calls = [call.text for call in log.after_detection()]
    opening = [line.format(d=device) for line in GO_OPENING]
    loop = [line.format(d=device) for line in GO_LOOP]
    expect(calls[:len(opening)] == opening, f"playback began otherwise than GO does: {calls[:len(opening)]}")
    rest = calls[len(opening):]
    expect(len(rest) >= 2 * len(loop), f"too few calls: {rest}")
    for i, call in enumerate(rest):
        expect(call == loop[i % len(loop)], f"call {len(opening) + i} after detection differs from GO's: {call}")


def play_for(cli, log, *arguments, **standin):
    env = cli.environment(log=log, pace=PACE, **standin)
    started = time.monotonic()
    result = cli.run("play", *arguments, env=env)
    return result, time.monotonic() - started


def run_play_calls(cli):
    path = cli.file("fixture.txt", FIXTURE)
    log_path = os.path.join(cli.scratch, "go.log")
    result, took = play_for(cli, log_path, path, "--rate", "25", "--for", "500ms")
    expect(result.returncode == 0, f"--for: status {result.returncode}\n{result.stderr}")
    expect(0.5 <= took < 5, f"--for 500ms took {took:.2f} s")
    lines, loops, refusals, seconds = summary(result.stderr)
    expect(0.5 <= seconds < 5 and refusals == 0, f"summary {lines, loops, refusals, seconds}")
    log = CallLog(log_path)
    expect_go_calls(log, 0)
    expect(loops == lines // 3, f"{lines} lines of a 3-line file are not {loops} loops")
    played = len(log.played_frames())
    expect(played <= lines <= played + 3, f"{played} frames reached the board, the summary says {lines} lines")
    # A bare number is seconds.
    result, took = play_for(cli, log_path, path, "--for", "1")
    seconds = summary(result.stderr)[3] if result.returncode == 0 else 0
    expect(1 <= took < 6 and 1 <= seconds < 6, f"--for 1: status {result.returncode}, {took:.2f} s\n{result.stderr}")


def run_play_device(cli):
    path = cli.file("fixture.txt", FIXTURE)
    boards = {"devices": "0x7", "products": "0=AB,1=4002,2=4001"}
    for arguments, device in [([], 1), (["--device", "2"], 2)]:
        log_path = os.path.join(cli.scratch, f"device{device}.log")
        result, _ = play_for(cli, log_path, path, "--rate", "25", "--for", "300ms", *arguments, **boards)
        expect(result.returncode == 0, f"{arguments}: status {result.returncode}\n{result.stderr}")
        expect_go_calls(CallLog(log_path), device)

    # No board that can play, with or without --device: status 3 and the scan.
    for arguments, standin in [([], {"devices": "0"}), (["--device", "0"], boards)]:
        result, _ = play_for(cli, os.path.join(cli.scratch, "none.log"), path, *arguments, **standin)
        expect(result.returncode == 3, f"{arguments} {standin}: status {result.returncode}")
        expect("7: <no device at this index>" in result.stderr and "cannot" in result.stderr or
               "no board" in result.stderr, f"{arguments}: the scan is not listed:\n{result.stderr}")


def run_play_signals(cli):
    path = cli.file("fixture.txt", FIXTURE)
    for signal_number in (signal.SIGINT, signal.SIGTERM):
        log_path = os.path.join(cli.scratch, f"signal{signal_number}.log")
        log = CallLog(log_path)
        process = cli.start("play", path, env=cli.environment(log=log_path, pace=PACE),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + TIMEOUT
            while len(log.batches()) < 3:
                expect(process.poll() is None, f"play ended before {signal_number!r}")
                expect(time.monotonic() < deadline, "play sent too few batches")
                time.sleep(0.05)
            process.send_signal(signal_number)
            _, stderr = process.communicate(timeout=10)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        expect(process.returncode == 0, f"{signal_number!r}: status {process.returncode}\n{stderr}")
        lines = summary(stderr)[0]
        played = len(log.played_frames())
        expect(played <= lines <= played + 3, f"{signal_number!r}: {played} frames sent, {lines} lines counted")


def run_play_busy_and_errors(cli):
    path = cli.file("fixture.txt", FIXTURE)
    log_path = os.path.join(cli.scratch, "busy.log")
    result, _ = play_for(cli, log_path, path, "--for", "1s", busy="3:5")
    expect(result.returncode == 0, f"busy: status {result.returncode}\n{result.stderr}")
    refused = [call for call in CallLog(log_path).named("DACOutputFrame") if not call.accepted]
    expect(len(refused) == 5, f"the stand-in refused {len(refused)} times, not 5")
    expect(summary(result.stderr)[2] == 5, f"the summary does not count the 5 refusals:\n{result.stderr}")

    missing = os.path.join(cli.scratch, "missing.txt")
    result, _ = play_for(cli, os.path.join(cli.scratch, "missing.log"), missing)
    expect(result.returncode == 1 and f'Cannot open the data file "{missing}"' in result.stderr,
           f"a missing file: status {result.returncode}\n{result.stderr}")


def folded(calls):
    """The calls with each refused send left out where the same call comes
    next: what remains is one call a send, however often it was repeated."""
    kept = []
    for call, after in zip(calls, calls[1:] + [None]):
        refused = call.name == "DACOutputFrame" and call["result"] == "21"
        if refused:
            expect(after is not None and after.text.rsplit(" result=", 1)[0] == call.text.rsplit(" result=", 1)[0],
                   f"a refused send is followed by another call: {call} then {after}")
            continue
        kept.append(call)
    return kept


PAUSING = [([], "pausing"), (["--spin"], "--spin")]
REFUSE_FOR = "30"  # milliseconds the stand-in refuses each batch for


def run_play_refused_calls(cli):
    """Pausing or repeating at once, the calls are GO's once the repeats of
    each refused send are folded."""
    path = cli.file("fixture.txt", FIXTURE)
    for arguments, mode in PAUSING:
        log_path = os.path.join(cli.scratch, f"refused{len(arguments)}.log")
        result = cli.run("play", path, "--rate", "25", "--for", "600ms", *arguments,
                         env=cli.environment(log=log_path, refuse_for=REFUSE_FOR))
        expect(result.returncode == 0, f"{mode}: status {result.returncode}\n{result.stderr}")
        log = CallLog(log_path)
        refused = [call for call in log.named("DACOutputFrame") if not call.accepted]
        expect(refused, f"{mode}: the stand-in refused nothing")
        expect(summary(result.stderr)[2] == len(refused),
               f"{mode}: {len(refused)} refusals logged, the summary says {summary(result.stderr)[2]}")
        calls = [call.text for call in folded(log.after_detection())]
        opening = [line.format(d=0) for line in GO_OPENING]
        loop = [line.format(d=0) for line in GO_LOOP]
        expect(calls[:len(opening)] == opening, f"{mode}: playback began otherwise than GO does: {calls[:8]}")
        rest = calls[len(opening):]
        expect(len(rest) >= 2 * len(loop), f"{mode}: too few sends: {rest}")
        for i, call in enumerate(rest):
            expect(call == loop[i % len(loop)], f"{mode}: call {len(opening) + i} after detection differs from GO's: {call}")


def run_play_simulated_board(cli):
    """On the simulated board at 125 kHz the summary gives its underruns;
    pausing, the refused calls are a few a batch, repeating at once millions."""
    lines = b"".join(b",".join(str(1000 * (i + 1) + dac).encode() for dac in range(8)) + b"\n" for i in range(50))
    path = cli.file("eight.txt", lines)
    for arguments, mode in PAUSING:
        result = cli.run("play", path, "--rate", "125", "--for", "1500ms", *arguments)
        expect(result.returncode == 0, f"{mode}: status {result.returncode}\n{result.stderr}")
        expect(UNDERRUNS.search(result.stderr), f"{mode}: the summary gives no underruns:\n{result.stderr}")
        refusals = summary(result.stderr)[2]
        if arguments:
            expect(refusals > 100_000, f"{mode}: only {refusals} refusals in 1.5 s")
        else:
            # No pause is shorter than half of a batch's 8.2 ms: one refusal a pause.
            expect(0 < refusals <= 1500 // 4, f"{mode}: {refusals} refusals in 1.5 s")
    # Through the maker's library (here the stand-in) the board tells no underruns.
    result = cli.run("play", path, "--for", "300ms", env=cli.environment(log=os.path.join(cli.scratch, "u.log")))
    expect(result.returncode == 0 and SUMMARY.search(result.stderr) and not UNDERRUNS.search(result.stderr),
           f"the stand-in: {result.stderr}")


def run_play_stops_in_time(cli):
    """A board that refuses each batch for a while: --for and a Ctrl-C end
    playback once the batch being refused is taken, pausing or not."""
    path = cli.file("fixture.txt", FIXTURE)
    refuse_for = 300  # milliseconds
    slack = 2.0       # seconds for starting, detection and a loaded machine
    for arguments, mode in PAUSING:
        env = cli.environment(log=os.path.join(cli.scratch, f"intime{len(arguments)}.log"), refuse_for=str(refuse_for))
        started = time.monotonic()
        result = cli.run("play", path, "--for", "500ms", *arguments, env=env)
        took = time.monotonic() - started
        expect(result.returncode == 0 and 0.5 <= took < 0.5 + refuse_for / 1000 + slack,
               f"{mode}: --for 500ms took {took:.2f} s, status {result.returncode}\n{result.stderr}")

        log_path = os.path.join(cli.scratch, f"intime-signal{len(arguments)}.log")
        log = CallLog(log_path)
        process = cli.start("play", path, *arguments, env=cli.environment(log=log_path, refuse_for=str(refuse_for)),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + TIMEOUT
            while len(log.batches()) < 2:
                expect(process.poll() is None and time.monotonic() < deadline, f"{mode}: play sent too few batches")
                time.sleep(0.02)
            process.send_signal(signal.SIGINT)
            signalled = time.monotonic()
            _, stderr = process.communicate(timeout=10)
            took = time.monotonic() - signalled
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        expect(process.returncode == 0 and took < refuse_for / 1000 + slack,
               f"{mode}: Ctrl-C took {took:.2f} s to end playback, status {process.returncode}\n{stderr}")


def run_play(cli):
    run_play_calls(cli)
    run_play_device(cli)
    run_play_signals(cli)
    run_play_busy_and_errors(cli)
    run_play_refused_calls(cli)
    run_play_simulated_board(cli)
    run_play_stops_in_time(cli)


# ---- the status line ----

def read_terminal(cli, *arguments):
    """Runs play with stderr on a pseudo-terminal; gives what it wrote there."""
    main, secondary = pty.openpty()
    env = cli.environment(log=os.path.join(cli.scratch, "status.log"), pace=PACE)
    process = cli.start("play", *arguments, env=env, stdout=subprocess.DEVNULL, stderr=secondary)
    os.close(secondary)
    written = terminal_output(process, main, "play")
    return process.returncode, written.decode(errors="replace")


STATUS = re.compile(r"\r[0-9.]+ s  \d+ lines/s  \d+ loops  \d+ refusals")


def run_status(cli):
    path = cli.file("fixture.txt", FIXTURE)
    status, written = read_terminal(cli, path, "--for", "1500ms")
    refreshes = STATUS.findall(written)
    expect(status == 0, f"status {status}")
    expect(len(refreshes) >= 3, f"{len(refreshes)} status lines in 1.5 s on a terminal:\n{written!r}")
    expect(re.search(r"\r +\rtarvex-cli: " + SUMMARY.pattern, written),
           f"the summary does not start on an erased line:\n{written!r}")

    status, written = read_terminal(cli, path, "--for", "800ms", "--quiet")
    expect(status == 0 and not STATUS.search(written) and SUMMARY.search(written), f"--quiet wrote {written!r}")

    result, _ = play_for(cli, os.path.join(cli.scratch, "pipe.log"), path, "--for", "800ms")
    expect(result.returncode == 0 and "lines/s" not in result.stderr and "\r" not in result.stderr,
           f"through a pipe: {result.stderr!r}")


# ---- generate ----

TWO_PI = 2 * math.pi


def wave_unit(shape, cycle, keys):
    """The shape at `cycle` (0 to 1) of its period, -1 to 1, as the manual
    describes the shapes: sine, triangle and sawtooth start at the middle,
    rising; a square starts high for `duty` percent."""
    if shape == "sine":
        return math.sin(TWO_PI * cycle)
    if shape == "square":
        return 1 if cycle * 100 < float(keys.get("duty", 50)) else -1
    if shape == "triangle":
        return 4 * cycle if cycle < 0.25 else 2 - 4 * cycle if cycle < 0.75 else 4 * cycle - 4
    rising = 2 * ((cycle + 0.5) % 1) - 1
    return -rising if keys.get("falling") == "1" else rising


def splitmix64(seed):
    state = seed
    while True:
        state = (state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
        yield z ^ (z >> 31)


class Expected:
    """One DAC's wave as the formula gives it: `hz` is the frequency made."""

    def __init__(self, text, dac, rate_hz, hz=None):
        head, *pairs = text.split(",")
        self.shape = head.split(":")[0]
        self.keys = dict(pair.split("=") for pair in pairs)
        self.rate_hz, self.hz = rate_hz, hz
        self.amp = int(self.keys.get("amp", 32767))
        self.offset = int(self.keys.get("offset", 32768))
        self.noise = splitmix64(int(self.keys.get("seed", dac)))

    def exact(self, n):
        """The exact value of sample n, before rounding and clipping."""
        if self.shape == "dc":
            return int(self.keys.get("level", 32768))
        if self.shape == "noise":
            return self.offset - self.amp + next(self.noise) % (2 * self.amp + 1)
        cycle = (Fraction(self.hz) * n / self.rate_hz + Fraction(float(self.keys.get("phase", 0))) / 360) % 1
        return self.offset + self.amp * wave_unit(self.shape, float(cycle), self.keys)


def code(exact):
    return min(65535, max(0, math.floor(exact + 0.5)))


# (waves, options, lines, frequencies made by DAC (None: as asked), DACs named as moved)
GENERATE_CASES = [
    (["sine:1k"], [], 10, [1000], []),
    (["sine:1k,amp=1000,offset=20000,phase=90", "square:500,duty=25", "triangle:250", "sawtooth:2kHz",
      "sawtooth:2k,falling=1"], [], 40, [1000, 500, 250, 2000, 2000], []),
    (["sine:2.5kHz", "triangle:1.5k"], ["--rate", "25"], 50, [2500, 1500], []),
    (["sine:1k"], ["--rate", "125"], 125, [1000], []),
    (["sine:0.5Hz"], ["--rate", "1"], 2000, [Fraction(1, 2)], []),
    (["sine:1k"], ["--lines", "7"], 7, [Fraction(10000, 7)], [0]),
    # Half the rate is a square's or a sawtooth's to reach, never a sine's or a triangle's.
    (["square:5k", "sawtooth:5k"], [], 2, [5000, 5000], []),
    (["square:1k"], ["--lines", "2"], 2, [5000], [0]),
    (["square:4999", "sine:4999", "triangle:4999"], ["--lines", "10"], 10, [5000, 4000, 4000], [0, 1, 2]),
    (["sine:4.9k"], ["--lines", "7"], 7, [Fraction(30000, 7)], [0]),
    # 300 Hz is 3 periods in 100 lines: in 20 lines, 1 period, 500 Hz.
    (["sine:1k", "square:300"], ["--lines", "20"], 20, [1000, 500], [1]),
    (["dc,level=1234", "noise,seed=7,amp=1000", "noise"], [], 10000, [None, None, None], []),
    # Beyond the DAC's range the values are clipped.
    (["sine:100,amp=40000", "triangle:100,offset=65535"], [], 100, [100, 100], []),
    # 5000 would end the line's values.
    (["sine:1k,amp=100,offset=5000", "dc,level=5000", "sawtooth:10,amp=2,offset=5000"], [], 1000,
     [1000, None, 10], []),
    (["sine:1k", "square:1k", "triangle:1k", "sawtooth:1k", "noise", "dc", "sine:2k", "sine:500"], [], 20,
     [1000, 1000, 1000, 1000, None, None, 2000, 500], []),
    # Half the rate is 3.5 periods in 7 lines: never moved to 4, above it.
    (["square:500"], ["--rate", "1", "--lines", "7"], 7, [Fraction(3000, 7)], [0]),
    # The phase brings the last sample to a whole cycle: the square is high there again.
    (["square:1k,phase=90"], ["--rate", "4"], 4, [1000], []),
]


def rate_of(options):
    return 1000 * int(options[options.index("--rate") + 1]) if "--rate" in options else 10000


def expect_generated(name, lines, waves, options, frequencies):
    rate_hz = rate_of(options)
    expected = [Expected(wave, dac, rate_hz, hz) for dac, (wave, hz) in enumerate(zip(waves, frequencies))]
    moved = 0
    for n, line in enumerate(lines):
        entries = line.split(",")
        expect(len(entries) == 8 and all(entry == "" for entry in entries[len(waves):]),
               f"{name}: line {n + 1} does not hold eight entries, the DACs not given blank: {line!r}")
        for dac, wave in enumerate(expected):
            exact, value = wave.exact(n), int(entries[dac])
            if code(exact) == 5000:
                moved += 1
                expect(value == (4999 if exact < 5000 else 5001), f"{name}: line {n + 1} DAC {dac}: 5000 as {value}")
            else:
                expect(abs(value - min(65535, max(0, exact))) <= 1,
                       f"{name}: line {n + 1} DAC {dac} is {value}, the formula gives {exact:.3f}")
    # The seam: the sample after the last line is the first line's.
    first = [int(entry) for entry in lines[0].split(",")[:len(waves)]]
    for dac, wave in enumerate(expected):
        if wave.hz is not None:
            after = code(wave.exact(len(lines)))
            expect(abs(after - first[dac]) <= 1 or {after, first[dac]} == {5000, 4999} or
                   {after, first[dac]} == {5000, 5001},
                   f"{name}: DAC {dac} jumps at the loop's seam: {first[dac]} after the last line, not {after}")
    return moved


def run_generate_table(cli):
    for waves, options, line_count, frequencies, moved_dacs in GENERATE_CASES:
        name = " ".join(waves + options)
        frequencies = [Fraction(hz) if hz is not None else None for hz in frequencies]
        path = os.path.join(cli.scratch, "generated.txt")
        if os.path.exists(path):
            os.remove(path)
        result = cli.run("generate", *waves, *options, "-o", path)
        expect(result.returncode == 0, f"{name}: status {result.returncode}\n{result.stderr}")
        with open(path, "rb") as made:
            content = made.read()
        expect(content.endswith(b"\n") and b"\r" not in content, f"{name}: lines do not end with LF alone")
        lines = content.decode().split("\n")[:-1]
        expect(len(lines) == line_count, f"{name}: {len(lines)} lines, not {line_count}")
        moved = expect_generated(name, lines, waves, options, frequencies)
        told = re.search(r"(\d+) values? of 5000, the end marker, (?:was|were) written as 4999 or 5001", result.stderr)
        expect((int(told[1]) if told else 0) == moved, f"{name}: {moved} values of 5000 moved, stderr says\n{result.stderr}")
        for dac in range(len(waves)):
            expect((f"DAC {dac}: " in result.stderr and " asked, " in result.stderr) == (dac in moved_dacs),
                   f"{name}: stderr about DAC {dac}'s frequency:\n{result.stderr}")
        # Standard output gets the same, and check finds that it plays as written.
        to_stdout = subprocess.run(cli.command + ["generate", *waves, *options], capture_output=True,
                                   env=cli.environment(), timeout=TIMEOUT)
        expect(to_stdout.returncode == 0 and to_stdout.stdout == content, f"{name}: standard output differs")
        checked = cli.run("check", path, *options[:2] if "--rate" in options else [])
        expect(checked.returncode == 0 and "The file plays as written." in checked.stdout,
               f"{name}: check says\n{checked.stdout}")


def run_generate_files(cli):
    folder = os.path.join(cli.scratch, "out")
    os.mkdir(folder)
    path = os.path.join(folder, "made.txt")
    with open(path, "w") as existing:
        existing.write("mine\n")
    result = cli.run("generate", "sine:1k", "-o", path)
    expect(result.returncode == 1 and "exists already; give --force" in result.stderr,
           f"an existing file: status {result.returncode}\n{result.stderr}")
    with open(path) as kept:
        expect(kept.read() == "mine\n", "an existing file was overwritten without --force")
    result = cli.run("generate", "sine:1k", "-o", path, "--force")
    with open(path) as made:
        expect(result.returncode == 0 and len(made.read().splitlines()) == 10, "--force did not overwrite the file")
    expect(os.listdir(folder) == ["made.txt"], f"generate left files behind: {os.listdir(folder)}")
    expect_mode_of_new_files(cli, "generate", "sine:1k")
    result = cli.run("generate", "sine:1k", "-o", os.path.join(folder, "no such folder", "x.txt"))
    expect(result.returncode == 1 and "Cannot write" in result.stderr, f"a missing folder: {result.stderr}")

    # Stopped while it writes: no file under the name, and no temporary one.
    big = os.path.join(folder, "big.txt")
    process = cli.start("generate", "sine:1.0001k", "noise", "sine:3k", "--lines", "10000000", "-o", big,
                        env=cli.environment(), stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + TIMEOUT
        while not any(name.startswith(".big.txt.") for name in os.listdir(folder)):
            expect(process.poll() is None and time.monotonic() < deadline, "generate never began its temporary file")
            time.sleep(0.01)
        process.send_signal(signal.SIGTERM)
        _, stderr = process.communicate(timeout=TIMEOUT)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    expect(process.returncode == 1 and "was not written" in stderr, f"stopped: status {process.returncode}\n{stderr}")
    expect(os.listdir(folder) == ["made.txt"], f"a stopped generate left {os.listdir(folder)}")


def expect_mode_of_new_files(cli, *command):
    """What `command -o FILE` writes gets the permissions any new file of
    the user gets, whatever umask says: not its temporary file's 0600."""
    for umask, mode in ((0o022, 0o644), (0o027, 0o640), (0o002, 0o664)):
        path = os.path.join(cli.scratch, f"mode-{umask:03o}")
        result = subprocess.run(cli.command + list(command) + ["-o", path], env=cli.environment(),
                                capture_output=True, text=True, timeout=TIMEOUT, preexec_fn=lambda: os.umask(umask))
        expect(result.returncode == 0, f"{command[0]} with umask {umask:03o}: status {result.returncode}\n{result.stderr}")
        made = os.stat(path).st_mode & 0o777
        os.remove(path)
        expect(made == mode, f"{command[0]} with umask {umask:03o} made a file of mode {made:03o}, not {mode:03o}")


def run_generate_force(cli):
    """--force replaces the file a link leads to, from beside that file, and
    the file replaced keeps its mode."""
    folder = os.path.join(cli.scratch, "force")
    targets = os.path.join(folder, "targets")
    os.makedirs(targets)
    umask = os.umask(0)
    os.umask(umask)

    def plain(mode):
        def make(name):
            cli.file(name, b"mine\n")
            os.chmod(name, mode)
            return name, mode
        return make

    def link(leads, mode):
        def make(name):
            target = os.path.join(targets, os.path.basename(name) + ".target")
            if mode is not None:
                cli.file(target, b"mine\n")
                os.chmod(target, mode)
            os.symlink(leads(target), name)
            return target, mode if mode is not None else 0o666 & ~umask
        return make

    # (name, what the name given is: it makes it and gives the file that must be replaced and its mode)
    cases = [
        ("a file of mode 600", plain(0o600)),
        ("a file of mode 640", plain(0o640)),
        ("an absolute link", link(lambda target: target, 0o604)),
        ("a relative link", link(lambda target: os.path.join("targets", os.path.basename(target)), 0o600)),
        ("a link that leads nowhere yet", link(lambda target: target, None)),
    ]
    for index, (name, make) in enumerate(cases):
        given = os.path.join(folder, f"case{index}.txt")
        target, mode = make(given)
        was_link = os.path.islink(given)
        result = cli.run("generate", "sine:1k", "-o", given, "--force")
        expect(result.returncode == 0, f"{name}: status {result.returncode}\n{result.stderr}")
        expect(os.path.islink(given) == was_link, f"{name}: the link was replaced by a file")
        with open(target, "rb") as made:
            expect(len(made.read().splitlines()) == 10, f"{name}: {target} was not written")
        found = os.stat(target).st_mode & 0o7777
        expect(found == mode, f"{name}: mode {found:o}, not {mode:o}")
    left = [entry for place in (folder, targets) for entry in os.listdir(place) if entry.startswith(".")]
    expect(not left, f"--force left temporary files: {left}")


def run_generate(cli):
    run_generate_table(cli)
    run_generate_files(cli)
    run_generate_force(cli)


# ---- plot ----

SVG = "{http://www.w3.org/2000/svg}"
# A file with a line of each finding check lists, and gaps. Each entry that
# ends the values is DAC 1's, so that its line still plays values on DAC 0,
# but for line 6's end marker, whose text after it is marked as ignored.
FINDINGS_FILE = (b"1,2,3,4,5,6,7,8\n$FF,x10,0x20\n7,8 \n\n1,70536\n5000,9\n-1,65537\n3,abc\n4,2147483648\n1,,3\n"
                 b"40000,30000,20000,10000,,,,\n" + entries(8193) + b"\n60000,60000\n")


def plot(cli, content, *options, name="plotted.txt"):
    """Plots `content`; gives the parsed SVG, its bytes and the run."""
    path = cli.file(name, content)
    out = os.path.join(cli.scratch, "plot.svg")
    result = cli.run("plot", path, "-o", out, *options)
    expect(result.returncode == 0, f"plot {options}: status {result.returncode}\n{result.stderr}")
    with open(out, "rb") as picture:
        svg = picture.read()
    return ElementTree.fromstring(svg), svg, path


def traces(root):
    found = {element.get("id"): element for element in root.iter(SVG + "path") if element.get("class") == "trace"}
    expect(sorted(found) == [f"dac-{dac}" for dac in range(8)], f"the traces are {sorted(found)}")
    return [found[f"dac-{dac}"].get("d") for dac in range(8)]


def render(cli, svg_path):
    png = os.path.join(cli.scratch, "plot.png")
    result = subprocess.run(["rsvg-convert", svg_path, "-o", png], capture_output=True, text=True, timeout=TIMEOUT)
    expect(result.returncode == 0 and not result.stderr, f"rsvg-convert cannot draw the picture: {result.stderr}")
    with open(png, "rb") as image:
        expect(image.read(8) == b"\x89PNG\r\n\x1a\n", "rsvg-convert wrote no PNG")


def run_plot_findings(cli):
    root, _, path = plot(cli, FINDINGS_FILE)
    render(cli, os.path.join(cli.scratch, "plot.svg"))
    paths = traces(root)
    document = json.loads(cli.run("check", path, "--json").stdout)
    listed = sorted((kind, finding["line"]) for kind, found in document["findings"].items()
                    for finding in found["listed"])
    expect(len({kind for kind, _ in listed}) == 7, f"the fixture lacks a kind of finding: {listed}")
    marks = [element for element in root.iter(SVG + "g") if element.get("class") == "finding"]
    marked = sorted((mark.get("data-kind"), int(mark.get("data-line"))) for mark in marks)
    expect(marked == listed, f"marked {marked}, check lists {listed}")
    for mark in marks:
        title = mark.find(SVG + "title").text
        expect(f"line {mark.get('data-line')}" in title.lower(), f"a mark's title does not name its line: {title!r}")
    # DAC 4 to 7 have values on line 1 only; the playback stops at line 12, so line 13 is never drawn.
    expect(all(d.count("M") == 1 for d in paths[4:]), f"DACs 4 to 7: {paths[4:]}")
    expect(paths[1].count("M") == 3, f"DAC 1 is drawn in other runs than lines 1-2, 7 and 11: {paths[1]}")

    # Three loops: each finding marked in each.
    root, _, _ = plot(cli, FINDINGS_FILE, "--loops", "3")
    for mark in (element for element in root.iter(SVG + "g") if element.get("class") == "finding"):
        expect(mark.find(SVG + "path").get("d").count("M") == 3, "a finding is not marked in each of three loops")


def run_plot_peaks(cli):
    # Far more frames than pixels: each column's least and greatest value.
    lines = 200_000
    # DAC 2 has values in the first half only.
    content = b"".join((b"0,32768" if n % 2 else b"65535,32768") + (b",7\n" if n < lines // 2 else b"\n")
                       for n in range(lines))
    root, svg, _ = plot(cli, content)
    paths = traces(root)
    render(cli, os.path.join(cli.scratch, "plot.svg"))
    expect(len(svg) < 500_000, f"a 200,000-line file makes an SVG of {len(svg)} bytes")
    strokes = [[float(y) for y in re.findall(r"[,V](-?[0-9.]+)", stroke)] for stroke in paths[0].split("M")[1:]]
    expect(1000 <= len(strokes) <= 1200, f"{len(strokes)} columns drawn for DAC 0")
    spans = {round(bottom - top, 1) for top, bottom in strokes}
    expect(len(spans) == 1 and spans.pop() > 50, f"DAC 0's columns do not all span 0 to 65535: {spans}")
    flat = {round(float(b) - float(a), 1) for a, b in re.findall(r",(-?[0-9.]+)V(-?[0-9.]+)", paths[1])}
    expect(flat == {1.0}, f"DAC 1, always 32768, is drawn with spans {flat}")
    expect(paths[2].count("M") == len(strokes) // 2, f"DAC 2, given in the first half, is drawn in "
           f"{paths[2].count('M')} of {len(strokes)} columns")


def legend(root):
    return [text.text for group in root.iter(SVG + "g") if group.get("class") == "legend"
            for text in group.iter(SVG + "text")]


# (lines of one finding, how the legend ends its line): only the first 20
# of a kind are marked, and the legend says so only when some are not.
LEGEND_CASES = [(1, ": 1"), (20, ": 20"), (21, ": 21 (the first 20 marked)")]


def run_plot_legend(cli):
    for count, ending in LEGEND_CASES:
        root, _, _ = plot(cli, b"1,2\n" + b"3,abc\n" * count)
        texts = legend(root)
        expect(len(texts) == 1 and texts[0].endswith(ending), f"{count} lines of one finding: the legend says {texts}")
    root, _, _ = plot(cli, b"1,2\n3,4\n")
    expect(legend(root) == ["Every frame plays as it reads."], f"no finding: the legend says {legend(root)}")


def run_plot_names_and_errors(cli):
    # Without -o: the file's name with .svg, in the current folder.
    folder = os.path.join(cli.scratch, "here")
    os.mkdir(folder)
    path = cli.file("named.txt", b"1,2\n3,4\n")
    result = subprocess.run(cli.command + ["plot", path], cwd=folder, capture_output=True, env=cli.environment(),
                            timeout=TIMEOUT)
    expect(result.returncode == 0 and os.listdir(folder) == ["named.svg"], f"without -o: {os.listdir(folder)}")
    # From standard input: to standard output.
    result = subprocess.run(cli.command + ["plot", "-"], input=b"1,2\n3,4\n", capture_output=True,
                            env=cli.environment(), timeout=TIMEOUT)
    expect(result.returncode == 0 and len(traces(ElementTree.fromstring(result.stdout))) == 8,
           f"plot -: status {result.returncode}")
    expect(b"standard input" in result.stdout, "plot - does not name standard input")
    expect_mode_of_new_files(cli, "plot", path)

    # What check cannot read, plot cannot either, with the same messages.
    for content in (None, b"", "folder"):
        target = os.path.join(cli.scratch, "missing.txt") if content is None else (
            folder if content == "folder" else cli.file("empty.txt", content))
        checked, plotted = cli.run("check", target), cli.run("plot", target, "-o", os.path.join(cli.scratch, "x.svg"))
        message = checked.stderr or json.loads(cli.run("check", target, "--json").stdout)["playback_stops"] + "\n"
        expect(plotted.returncode == checked.returncode == 1 and plotted.stderr.endswith(message.split("tarvex-cli: ")[-1]),
               f"plot {target}: status {plotted.returncode}, {plotted.stderr!r}; check says {message!r}")
        expect(not os.path.exists(os.path.join(cli.scratch, "x.svg")), "plot wrote a picture of a file it cannot read")


def run_plot_over_its_input(cli):
    """Never over the file it reads, however the picture's name reaches it."""
    folder = os.path.join(cli.scratch, "own-input")
    os.makedirs(folder)
    data = os.path.join(folder, "data.svg")
    content = b"1,2,3\n4,5,6\n"
    cli.file(data, content)
    os.link(data, os.path.join(folder, "hard.svg"))
    os.symlink("data.svg", os.path.join(folder, "soft.svg"))
    # (name, arguments, standard input's file)
    cases = [
        ("its default name", ["data.svg"], None),
        ("the same name given", ["data.svg", "-o", "data.svg"], None),
        ("another spelling of it", ["data.svg", "-o", "./../own-input/data.svg"], None),
        ("a hard link", ["data.svg", "-o", "hard.svg"], None),
        ("a symbolic link", ["data.svg", "-o", "soft.svg"], None),
        ("read through a link", ["soft.svg", "-o", "data.svg"], None),
        ("from standard input", ["-", "-o", "data.svg"], data),
    ]
    for name, arguments, stdin in cases:
        with open(stdin or os.devnull, "rb") as given:
            result = subprocess.run(cli.command + ["plot", *arguments], cwd=folder, stdin=given, capture_output=True,
                                    text=True, env=cli.environment(), timeout=TIMEOUT)
        expect(result.returncode == 2 and "is the file being plotted" in result.stderr,
               f"{name}: status {result.returncode}\n{result.stderr}")
        with open(data, "rb") as kept:
            expect(kept.read() == content, f"{name}: the waveform was written over")
    result = subprocess.run(cli.command + ["plot", "soft.svg", "-o", "picture.svg"], cwd=folder, capture_output=True,
                            text=True, env=cli.environment(), timeout=TIMEOUT)
    expect(result.returncode == 0, f"another name: status {result.returncode}\n{result.stderr}")


def run_plot(cli):
    run_plot_over_its_input(cli)
    run_plot_findings(cli)
    run_plot_peaks(cli)
    run_plot_legend(cli)
    run_plot_names_and_errors(cli)


# ---- standard input ----

def run_stdin(cli):
    content = CHECK_CASES[2][1]
    path = cli.file("piped.txt", content)
    from_file = json.loads(cli.run("check", path, "--json").stdout)
    piped = subprocess.run(cli.command + ["check", "-", "--json"], input=content, capture_output=True,
                           env=cli.environment(), timeout=TIMEOUT)
    expect(piped.returncode == 1, f"check -: status {piped.returncode}")
    document = json.loads(piped.stdout)
    expect(document.pop("file") == "standard input" and from_file.pop("file") == path and document == from_file,
           f"check - differs from check FILE:\n{document}\n{from_file}")
    # Standard input that cannot be read: the loader's message.
    directory = os.open(cli.scratch, os.O_RDONLY)
    try:
        result = subprocess.run(cli.command + ["check", "-"], stdin=directory, capture_output=True, text=True,
                                env=cli.environment(), timeout=TIMEOUT)
    finally:
        os.close(directory)
    expect(result.returncode == 1 and 'Cannot read the data file "standard input": Is a directory.' in result.stderr,
           f"check - from a folder: {result.returncode} {result.stderr}")

    # play - makes GO's calls.
    log_path = os.path.join(cli.scratch, "piped.log")
    result = subprocess.run(cli.command + ["play", "-", "--rate", "25", "--for", "500ms"], input=FIXTURE,
                            capture_output=True, timeout=TIMEOUT, env=cli.environment(log=log_path, pace=PACE))
    expect(result.returncode == 0, f"play -: status {result.returncode}\n{result.stderr.decode()}")
    expect_go_calls(CallLog(log_path), 0)

    # generate into play through a pipe.
    env = cli.environment()
    generate = cli.start("generate", "sine:1k", "--rate", "100", env=env, stdout=subprocess.PIPE)
    play = cli.start("play", "-", "--rate", "100", "--for", "500ms", env=env, stdin=generate.stdout,
                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    generate.stdout.close()
    _, stderr = play.communicate(timeout=TIMEOUT)
    expect(generate.wait(TIMEOUT) == 0 and play.returncode == 0, f"generate | play -: {play.returncode}\n{stderr}")
    lines, loops, _, _ = summary(stderr)
    expect(lines > 0 and loops == lines // 100, f"generate | play -: {lines} lines are not {loops} loops of 100")


GROUPS = {"usage": run_usage, "scan": run_scan, "check": run_check, "play": run_play, "status": run_status,
          "generate": run_generate, "plot": run_plot, "stdin": run_stdin}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--cli", required=True)
    parser.add_argument("--standin-dir", required=True)
    parser.add_argument("--incomplete-standin-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--runner", default="")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="tarvex-cli-test-") as scratch:
        try:
            GROUPS[options.group](Cli(options, scratch))
        except Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
    print(f"{options.group}: every case held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
