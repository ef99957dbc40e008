"""A Windows DLL of the other width than the interpreter's: the import says
which widths meet and which setup's package to use, where Windows would say
only "not a valid Win32 application". Read from the DLL's PE header, so
tested here with headers made for the purpose."""

import pytest

from tarvex import _clib


def pe_file(path, machine, offset=0x80):
    """A file with a DOS header pointing at a PE header for `machine`."""
    header = bytearray(offset + 6)
    header[:2] = b"MZ"
    header[0x3C:0x40] = offset.to_bytes(4, "little")
    header[offset:offset + 4] = b"PE\0\0"
    header[offset + 4:offset + 6] = machine.to_bytes(2, "little")
    path.write_bytes(bytes(header))
    return path


@pytest.mark.parametrize("machine, interpreter, mentioned", [
    (0x014C, 64, ("a 32-bit library", "this 64-bit Python", "-win64-setup.exe", "-win64.zip", "a 32-bit Python")),
    (0x8664, 32, ("a 64-bit library", "this 32-bit Python", "-win32-setup.exe", "a 64-bit Python")),
])
def test_other_width_named(tmp_path, machine, interpreter, mentioned):
    path = pe_file(tmp_path / "tarvex.dll", machine)
    text = _clib.width_mismatch(str(path), interpreter)
    assert text.startswith(f"tarvex: {path} is ")
    for words in mentioned:
        assert words in text
    assert _clib.__version__ in text


def not_pe(path):
    pe_file(path, 0x8664)
    data = bytearray(path.read_bytes())
    data[0x80:0x84] = b"NE\0\0"
    path.write_bytes(bytes(data))


@pytest.mark.parametrize("make", [
    lambda path: pe_file(path, 0x8664),  # the interpreter's own width
    lambda path: pe_file(path, 0xAA64),  # a machine of neither width (ARM64)
    not_pe,
    lambda path: path.write_bytes(b""),
    lambda path: path.write_bytes(b"MZ" + bytes(10)),  # cut short
    lambda path: path.write_bytes(b"MZ" + bytes(0x3A) + (0x1000).to_bytes(4, "little")),  # PE header past the end
], ids=["same width", "ARM64", "not PE", "empty", "cut short", "header past the end"])
def test_nothing_to_say(tmp_path, make):
    """Where the widths agree or the header names neither width, the
    system's own error stands."""
    path = tmp_path / "tarvex.dll"
    make(path)
    assert _clib.width_mismatch(str(path), 64) is None


def test_missing_file(tmp_path):
    assert _clib.width_mismatch(str(tmp_path / "missing.dll"), 64) is None
