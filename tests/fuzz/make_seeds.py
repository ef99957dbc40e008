#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus: small waveform files for the
loading target, and the same files with a trailer of playing choices for the
playing target. Run it again after changing a seed here.

The playing target reads its choices from the input's end backwards, one
byte each unless said: the device index (byte % 8), the clock rate
(1 + byte % 125), whether to play many lines (byte % 8 == 0), the lines to play
(few: 1 + byte % 255; many: two bytes, the first read being the high byte,
1 + value % 20000), the number of answer runs (byte % 7), then
for each run its kind (byte % 3: accepted, not ready, an error code) and its
length (1 + byte % 40).

The C interface's target reads a series of calls with their arguments from
both ends of its input at once (libFuzzer's FuzzedDataProvider): its seeds
are bytes drawn from a fixed random seed, some of them long enough for
forty calls, with one of the files above at their start for the calls that
read a file's text from there."""

import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def row(values):
    return ",".join(str(v) for v in values)


def lines(*rows, end="\n"):
    return "".join(r + end for r in rows).encode("latin-1")


FILES = {
    "eight-values": lines(row(range(1, 9)), row(range(11, 19)), row(range(21, 29))),
    "four-then-eight": lines("1,2,3,4,,,,", row(range(1, 9))),
    "first-line-nine": lines(row(range(1, 10)), row(range(1, 9))),
    "empty-line-between": lines(row(range(1, 9)), "", row(range(11, 19))),
    "nothing-yields": lines(",5", "abc,1", "5000,1", "7 ,8", "-$10", "$"),
    "number-forms": lines("$FFF,xfff,0xFFF,0XABC,+12,-1, 7,  65535", "0000000042,$FFFFFFFF,2147483647,-2147483648"),
    "past-32-bits": lines("2147483648,1", "$100000000,1", "-2147483649,1", "70536,1"),
    "crlf-and-cr": b"1,2,3,4,5,6,7,8\r\n1,2\r3,4\n\r\n5,6",
    "nul-ends-text": b"1,2,3,4,5,6,7,8\n9,9\x00,1,2\n3,4\n",
    "byte-order-mark": b"\xef\xbb\xbf1,2,3,4,5,6,7,8\n1,2,3,4,5,6,7,8\n",
    "utf-16": "\ufeff1,2,3,4,5,6,7,8\r\n".encode("utf-16-le"),
    "binary": bytes(range(1, 256)) + b"\n\x80\xff,1\n",
    "wide-lines": lines(row([1] * 4200), row([2] * 4200)),
    "too-wide": lines("1,2", row([3] * 8193)),
    "empty": b"",
    "no-line-end": b"1,2,3,4",
    "one-value": b"1",
}

# name: (file, device, rate, lines to play, [(kind, length), ...])
PLAYS = {
    "eight-values": ("eight-values", 0, 10, 2100, []),
    "four-then-eight": ("four-then-eight", 3, 125, 40, [(1, 3), (0, 1), (2, 2)]),
    "first-line-nine": ("first-line-nine", 1, 1, 1900, []),
    "empty-line-between": ("empty-line-between", 0, 50, 9, [(2, 5)]),
    "nothing-yields": ("nothing-yields", 7, 2, 30, []),
    "refused-too-long": ("eight-values", 0, 10, 1100, [(1, 40)]),
    "refused-just-under": ("four-then-eight", 2, 10, 6, [(1, 30), (0, 1), (1, 29)]),
    "crlf-and-cr": ("crlf-and-cr", 0, 64, 12, []),
    "nul-ends-text": ("nul-ends-text", 0, 10, 10, []),
    "byte-order-mark": ("byte-order-mark", 0, 10, 8, []),
    "utf-16": ("utf-16", 0, 10, 4, []),
    "wide-lines": ("wide-lines", 0, 10, 5, [(1, 2)]),
    "too-wide": ("too-wide", 0, 10, 5, []),
    "empty": ("empty", 0, 10, 1, []),
    "one-value": ("one-value", 0, 10, 8192, []),
    "no-line-end": ("no-line-end", 5, 99, 2050, [(2, 40), (1, 40)]),
}


def trailer(device, rate, count, runs):
    if count <= 255:
        consumed = [device, rate - 1, 1, count - 1, len(runs)]
    else:
        consumed = [device, rate - 1, 0, (count - 1) >> 8, (count - 1) & 0xFF, len(runs)]
    for kind, length in runs:
        consumed += [kind, length - 1]
    return bytes(reversed(consumed))


def write(directory, name, content):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as seed:
        seed.write(content)


for name, content in FILES.items():
    write(os.path.join(HERE, "corpus", "load"), name, content)
for name, (file, device, rate, count, runs) in PLAYS.items():
    write(os.path.join(HERE, "corpus", "play"), name, FILES[file] + trailer(device, rate, count, runs))

CALLS = random.Random(34)
for number, (file, length) in enumerate([("eight-values", 64), ("four-then-eight", 256), ("nothing-yields", 512),
                                        ("crlf-and-cr", 1024), ("empty", 2048), ("one-value", 4096)]):
    tail = bytes(CALLS.randrange(256) for _ in range(length))
    write(os.path.join(HERE, "corpus", "capi"), "calls-%d" % number, FILES[file] + tail)
