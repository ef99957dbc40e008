#!/usr/bin/env python3
"""The built tarvex-cli, run as a script or a person at a terminal runs it.

    cli_test.py GROUP --cli PATH --standin-dir DIR --incomplete-standin-dir DIR
                --version X.Y [--runner CMD]

GROUP is usage, scan, check, play or status. --runner goes before the program
(for instance "wine" for tarvex-cli.exe). Each case says what it checks
when it fails; the group fails if any case does.
"""

import argparse
import json
import os
import pty
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from standin_log import CallLog  # noqa: E402

TIMEOUT = 30  # seconds any one run may take
SUMMARY = re.compile(r"(\d+) lines played, (\d+) loops of the file, (\d+) board refusals \(not-ready answers\), "
                     r"([0-9.]+) s")


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


class Cli:
    def __init__(self, options, scratch):
        self.command = shlex.split(options.runner) + [options.cli]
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
        (["play", fixture, "--for", "10"], 2, "stderr", "--for"),
        (["play", fixture, "--for", "0s"], 2, "stderr", "--for"),
        (["check", fixture, "--bogus"], 2, "stderr", "--bogus"),
        (["--help"], 0, "stdout", "check"),
        (["play", "--help"], 0, "stdout", "--for"),
        (["check", "--help"], 0, "stdout", "--json"),
        (["scan", "--help"], 0, "stdout", "scan"),
        (["--version"], 0, "stdout", "tarvex-cli " + cli.version),
    ]


def run_usage(cli):
    for arguments, status, stream, text in usage_cases(cli):
        result = cli.run(*arguments)
        output = getattr(result, stream)
        expect(result.returncode == status, f"{arguments}: status {result.returncode}, not {status}\n{result.stderr}")
        expect(text in output, f"{arguments}: {stream} does not say {text!r}:\n{output}")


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
    # does, and is told so, with why, and nothing else about it.
    ("lines that play as empty ones", b",,,,,,,\n   \n,5\nabc\n-0x10\n 5000,1\n1x\n99999999999\n1,2\n",
     no_values((1, 1, "", "blank"), (2, 1, "", "blank"), (3, 1, ",5", "blank_before_text"),
               (4, 1, "abc", "not_a_number"), (5, 1, "-0x10", "not_a_number"), (6, 1, " 5000", "end_marker"),
               (7, 1, "1x", "text_after_number"), (8, 1, "99999999999", "beyond_32_bits")), {0: 8, 2: 1}, 0),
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
        expect(text.returncode == status, f"{name}: the text report's status is {text.returncode}")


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


def run_play(cli):
    run_play_calls(cli)
    run_play_device(cli)
    run_play_signals(cli)
    run_play_busy_and_errors(cli)


# ---- the status line ----

def read_terminal(cli, *arguments):
    """Runs play with stderr on a pseudo-terminal; gives what it wrote there."""
    main, secondary = pty.openpty()
    env = cli.environment(log=os.path.join(cli.scratch, "status.log"), pace=PACE)
    process = cli.start("play", *arguments, env=env, stdout=subprocess.DEVNULL, stderr=secondary)
    os.close(secondary)
    written = b""
    try:
        while True:
            ready, _, _ = select.select([main], [], [], TIMEOUT)
            expect(ready, "play wrote nothing to the terminal and did not end")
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


GROUPS = {"usage": run_usage, "scan": run_scan, "check": run_check, "play": run_play, "status": run_status}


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
