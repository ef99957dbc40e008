#!/usr/bin/env python3
"""tarvex-cli.exe under Wine with the stand-in Kestrix.dll beside it, and the
Linux build's tarvex-cli with the stand-in libKestrix.so, given the same
files and options: check, scan, generate and plot must print (and write)
the same, and play must make the same device calls with the same values,
from files and from standard input.

    cli_under_wine.py --wine WINE64 --windows-cli EXE --windows-standin DIR
                      --linux-cli PATH --linux-standin-dir DIR

Runs in the caller's Wine prefix (WINEPREFIX). Each case says what differs
when it fails.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 60  # seconds any one run may take
PACE = "5"    # milliseconds each send takes, so that the logs stay small

WAVE = b"1,2,3,4,5,6,7,8\r\n9,10,11,12,13,14,15,16\r\n1,2,3,4,,,,\r\n"
FILES = {
    # CR LF ends, and a change of values per frame within the loop.
    "wave.txt": WAVE,
    # Entries that end the values, empty lines, a lone CR, the end marker.
    "odd.txt": b"$FF,x10,0x20\n7 ,8\n\n70536,3\n5000\n-1,65537\r",
    # A name that the system's code page cannot spell.
    "Wellenform äö 波形.txt": WAVE,
}


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def text(output):
    return output.replace("\r\n", "\n")


class Side:
    """One build of tarvex-cli, run in the scratch folder with its stand-in."""

    def __init__(self, name, command, log, env, library):
        self.name, self.command, self.log, self.env = name, command, log, env
        self.library = library  # the stand-in's path as the program names it

    def run(self, arguments, standin, stdin=b"", content=False):
        """Status, stdout, stderr and the device calls. Messages and reports
        reach a pipe with the system's line ends, CR LF on Windows, and are
        compared as text; with `content`, stdout holds a file's content
        (generate -, plot -), which must be the same bytes on both."""
        if os.path.exists(self.log):
            os.remove(self.log)
        env = {key: value for key, value in self.env.items()
               if not key.startswith("KESTRIX_STANDIN_") or key == "KESTRIX_STANDIN_LOG"}
        env.update({"KESTRIX_STANDIN_" + key.upper(): value for key, value in standin.items()})
        result = subprocess.run(self.command + arguments, env=env, cwd=os.path.dirname(self.log),
                                input=stdin, capture_output=True, timeout=TIMEOUT)
        calls = []
        if os.path.exists(self.log):
            with open(self.log, encoding="utf-8", errors="replace") as log:
                calls = [line.rstrip("\r\n") for line in log]
        # The library's path is the one thing the two may word differently.
        def shown(output):
            return text(output.decode("utf-8", "replace")).replace(self.library, "<the stand-in>")
        return result.returncode, result.stdout if content else shown(result.stdout), shown(result.stderr), calls


def first_difference(linux, windows):
    """Where two outputs of bytes part, and a few bytes from there on each."""
    at = next((i for i, (a, b) in enumerate(zip(linux, windows)) if a != b), min(len(linux), len(windows)))
    return (f"from byte {at} on ({len(linux)} bytes on Linux, {len(windows)} under Wine):\n"
            f"  Linux: {linux[at:at + 40]!r}\n  Wine:  {windows[at:at + 40]!r}")


def compare_output(linux, windows, arguments, standin=None, expect_calls=False, stdin=b"", content=False):
    standin = standin or {}
    got = {side.name: side.run(arguments, standin, stdin, content) for side in (linux, windows)}
    (l_status, l_out, l_err, l_calls), (w_status, w_out, w_err, w_calls) = got["linux"], got["windows"]
    shown = " ".join(arguments)
    expect(l_status == w_status, f"{shown}: status {l_status} on Linux, {w_status} under Wine\n{w_err}")
    expect(l_out == w_out, f"{shown}: stdout differs\n" + (first_difference(l_out, w_out) if content else
                                                          f"--- Linux\n{l_out}--- Wine\n{w_out}"))
    expect(l_err == w_err, f"{shown}: stderr differs\n--- Linux\n{l_err}--- Wine\n{w_err}")
    expect(l_calls == w_calls, f"{shown}: the calls differ\n--- Linux\n{l_calls}\n--- Wine\n{w_calls}")
    expect(expect_calls == bool(l_calls), f"{shown}: {len(l_calls)} device calls")


def missing_file_in_each_systems_words(linux, windows):
    """A data file that is not there: the same status, output and device
    calls, and the same message but for the reason, which each system
    words as it words it for every program."""
    arguments = ["play", "absent.txt", "--for", "1s"]
    # Windows' words, or Wine's for the same error.
    reasons = {"linux": ["No such file or directory"],
               "windows": ["The system cannot find the file specified", "File not found"]}
    got = {side.name: side.run(arguments, {}) for side in (linux, windows)}
    for name, (_, _, err, _) in got.items():
        messages = [f'Cannot open the data file "absent.txt": {reason}.' for reason in reasons[name]]
        expect(any(message in err for message in messages), f"play absent.txt: {name} said {err!r}, not {messages}")
    (l_status, l_out, _, l_calls), (w_status, w_out, _, w_calls) = got["linux"], got["windows"]
    expect(l_status == w_status and l_status != 0, f"play absent.txt: status {l_status} on Linux, {w_status} under Wine")
    expect(l_out == w_out, f"play absent.txt: stdout differs\n--- Linux\n{l_out}--- Wine\n{w_out}")
    expect(l_calls == w_calls and l_calls, f"play absent.txt: the calls differ\n--- Linux\n{l_calls}\n--- Wine\n{w_calls}")


def compare_written(linux, windows, arguments, written):
    """Both write the file `written` (in the scratch folder): it must be
    the same, byte for byte, and so must what they print."""
    made = {}
    for side in (linux, windows):
        path = os.path.join(os.path.dirname(side.log), written)
        status, out, err, _ = side.run(arguments, {})
        expect(status == 0 and os.path.exists(path), f"{' '.join(arguments)}: status {status} {side.name}\n{err}")
        with open(path, "rb") as file:
            made[side.name] = (file.read(), out, err)
        os.remove(path)
    expect(made["linux"] == made["windows"], f"{' '.join(arguments)}: {written} or the output differs between "
           f"Linux and Wine:\n{made['linux'][2]}\n{made['windows'][2]}")


def compare_play(linux, windows, arguments, stdin=b""):
    """Both play for a while: the calls must agree as far as both got."""
    standin = {"pace": PACE}
    (l_status, _, l_err, l_calls) = linux.run(arguments, standin, stdin)
    (w_status, _, w_err, w_calls) = windows.run(arguments, standin, stdin)
    shown = " ".join(arguments)
    expect(l_status == 0 and w_status == 0, f"{shown}: status {l_status} on Linux, {w_status} under Wine\n{w_err}")
    common = min(len(l_calls), len(w_calls))
    # Detection (9 calls), the output opened (2), and at least two loops of
    # three lines' sends.
    expect(common >= 9 + 2 + 2 * 3, f"{shown}: too few calls: {len(l_calls)} on Linux, {len(w_calls)} under Wine")
    for i in range(common):
        expect(l_calls[i] == w_calls[i], f"{shown}: call {i + 1} differs\n  Linux: {l_calls[i]}\n  Wine:  {w_calls[i]}")
    expect(any(call.startswith("DACOutputFrame") for call in l_calls[:common]), f"{shown}: no frames sent")
    print(f"{shown}: the first {common} calls agree")


def folded(calls):
    """The calls with each refused send left out where the same call comes
    next: one call a send, however often each was repeated."""
    def refused(call):
        return call.startswith("DACOutputFrame") and call.endswith(" result=21")
    return [call for call, after in zip(calls, calls[1:] + [None])
            if not (refused(call) and after is not None and after.rsplit(" result=", 1)[0] == call.rsplit(" result=", 1)[0])]


def compare_play_refused(linux, windows, arguments):
    """A board that refuses each batch for a while: the two builds repeat
    the refused sends as often as their timing makes them, pausing between
    them; with the repeats folded, their calls agree as far as both got."""
    standin = {"refuse_for": "20"}
    (l_status, _, l_err, l_calls) = linux.run(arguments, standin)
    (w_status, _, w_err, w_calls) = windows.run(arguments, standin)
    shown = " ".join(arguments)
    expect(l_status == 0 and w_status == 0, f"{shown}: status {l_status} on Linux, {w_status} under Wine\n{w_err}")
    expect(any(call.endswith(" result=21") for call in w_calls), f"{shown}: the stand-in refused nothing under Wine")
    l_calls, w_calls = folded(l_calls), folded(w_calls)
    common = min(len(l_calls), len(w_calls))
    expect(common >= 9 + 2 + 2 * 3, f"{shown}: too few sends: {len(l_calls)} on Linux, {len(w_calls)} under Wine")
    for i in range(common):
        expect(l_calls[i] == w_calls[i], f"{shown}: call {i + 1} differs\n  Linux: {l_calls[i]}\n  Wine:  {w_calls[i]}")
    print(f"{shown}: the first {common} calls agree, refused repeats folded")


SUMMARY = re.compile(r"(\d+) board refusals \(not-ready answers\), [0-9.]+ s, (\d+) underruns? "
                     r"\(the simulated board's queue ran dry\)")


def simulated_board_at_125_khz(wine, exe, folder):
    """tarvex-cli.exe alone in its folder: the simulated board answers. At
    125 kHz its pauses, on Windows' high-resolution timer, leave a few
    refusals a batch where repeating at once makes millions, and the
    summary gives the underruns."""
    for arguments, most, least in ([], 1500 // 4, 1), (["--spin"], None, 100_000):
        result = subprocess.run([wine, exe, "play", "wave.txt", "--rate", "125", "--for", "1500ms", "--quiet",
                                 *arguments], cwd=folder, capture_output=True, timeout=TIMEOUT,
                                env=dict(os.environ, WINEDEBUG="-all"))
        stderr = text(result.stderr.decode("utf-8", "replace"))
        found = SUMMARY.search(stderr)
        shown = " ".join(["play", "--rate 125"] + arguments)
        expect(result.returncode == 0 and found, f"{shown}: status {result.returncode}\n{stderr}")
        refusals, underruns = int(found[1]), int(found[2])
        expect(refusals >= least and (most is None or refusals <= most), f"{shown}: {refusals} refusals in 1.5 s")
        print(f"{shown} on the simulated board under Wine: {refusals} refusals, {underruns} underruns")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--wine", "--windows-cli", "--windows-standin", "--linux-cli", "--linux-standin-dir"):
        parser.add_argument(option, required=True)
    options = parser.parse_args()
    for option in ("windows_cli", "windows_standin", "linux_cli", "linux_standin_dir"):
        setattr(options, option, os.path.abspath(getattr(options, option)))
    for path in (options.linux_cli, options.windows_cli, options.wine):
        if not os.path.exists(path):
            print(f"{path} is missing: build the Linux and the Windows tarvex-cli first (scripts/test does)",
                  file=sys.stderr)
            return 1

    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for name, content in FILES.items():
            with open(os.path.join(scratch, name), "wb") as out:
                out.write(content)
        # The Windows program with the stand-in in its own folder, the first
        # place it looks.
        program_dir = os.path.join(scratch, "program")
        os.mkdir(program_dir)
        shutil.copy(options.windows_cli, program_dir)
        shutil.copy(os.path.join(options.windows_standin, "Kestrix.dll"), program_dir)
        exe = os.path.join(program_dir, os.path.basename(options.windows_cli))

        linux_env = dict(os.environ, LD_LIBRARY_PATH=options.linux_standin_dir,
                         KESTRIX_STANDIN_LOG=os.path.join(scratch, "linux.log"))
        # Wine hands the environment on; a relative log is written in the
        # current folder, which is the scratch folder on both sides.
        windows_env = dict(os.environ, WINEDEBUG="-all", KESTRIX_STANDIN_LOG="windows.log")
        windows_env.pop("DISPLAY", None)
        linux = Side("linux", [options.linux_cli], os.path.join(scratch, "linux.log"), linux_env,
                     os.path.join(options.linux_standin_dir, "libKestrix.so"))
        # Wine shows this machine's root as drive Z:.
        windows = Side("windows", [options.wine, exe], os.path.join(scratch, "windows.log"), windows_env,
                       "Z:" + os.path.join(program_dir, "Kestrix.dll").replace("/", "\\"))

        cases = []
        for name in FILES:
            cases.append(lambda name=name: compare_output(linux, windows, ["check", name]))
            cases.append(lambda name=name: compare_output(linux, windows, ["check", name, "--rate", "125", "--json"]))
        cases.append(lambda: compare_output(linux, windows, ["scan"],
                                            {"devices": "0x25", "products": "0=4001,2=AB,5=4001"}, True))
        cases.append(lambda: missing_file_in_each_systems_words(linux, windows))
        for name in ("wave.txt", "Wellenform äö 波形.txt"):
            cases.append(lambda name=name: compare_play(linux, windows, ["play", name, "--rate", "25", "--for",
                                                                        "700ms", "--quiet"]))
        # Standard input, in binary: CR LF stays as it is.
        cases.append(lambda: compare_output(linux, windows, ["check", "-", "--json"], stdin=FILES["odd.txt"]))
        cases.append(lambda: compare_play(linux, windows, ["play", "-", "--rate", "25", "--for", "700ms"], WAVE))
        # generate: the same bytes (LF line ends, the same noise from the same seed), to a file and to stdout.
        waves = ["sine:1k,phase=30", "noise,seed=5", "square:250,duty=30", "sawtooth:100,falling=1", "dc,level=5000"]
        cases.append(lambda: compare_written(linux, windows, ["generate", *waves, "-o", "made.txt"], "made.txt"))
        cases.append(lambda: compare_output(linux, windows, ["generate", *waves, "--lines", "777"], content=True))
        cases.append(lambda: compare_output(linux, windows, ["generate", "sine:1234.5678"]))
        # plot: the same picture, under the file's own name and on stdout.
        cases.append(lambda: compare_written(linux, windows, ["plot", "odd.txt"], "odd.svg"))
        cases.append(lambda: compare_output(linux, windows, ["plot", "-", "--loops", "2"], stdin=WAVE, content=True))
        for name in ("wave.txt",):
            cases.append(lambda name=name: compare_play_refused(linux, windows, ["play", name, "--rate", "25", "--for",
                                                                                "700ms", "--quiet"]))
        alone_dir = os.path.join(scratch, "alone")
        os.mkdir(alone_dir)
        shutil.copy(options.windows_cli, alone_dir)
        shutil.copy(os.path.join(scratch, "wave.txt"), alone_dir)
        alone = os.path.join(alone_dir, os.path.basename(options.windows_cli))
        cases.append(lambda: simulated_board_at_125_khz(options.wine, alone, alone_dir))
        for case in cases:
            try:
                case()
            except (Failure, subprocess.TimeoutExpired) as failure:
                failures.append(str(failure))
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    print(f"{len(cases) - len(failures)} of {len(cases)} cases agree between Linux and Wine")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
