"""Reads what a Windows shortcut (.lnk, the Shell Link format) points at:
its target, arguments, working folder and icon. Only the parts a setup's
shortcut holds are read."""

import struct

HAS_ID_LIST, HAS_LINK_INFO, IS_UNICODE = 0x1, 0x2, 0x80
# The optional strings, in the order the file holds them.
STRINGS = ((0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"), (0x20, "arguments"), (0x40, "icon"))


def _until_nul(data, start, wide, ansi):
    if wide:
        end = start
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[start:end].decode("utf-16-le")
    return data[start:data.index(b"\0", start)].decode(ansi, "replace")


def read_shortcut(path, ansi="cp1252"):
    """A dict: target, arguments, working_dir, icon, icon_index (missing
    strings are empty). `ansi` is the code page of a target written without
    its wide form, in which letters outside it read as "?"."""
    with open(path, "rb") as file:
        data = file.read()
    flags, = struct.unpack_from("<I", data, 0x14)
    link = {"icon_index": struct.unpack_from("<i", data, 0x38)[0], "target": ""}
    position = 0x4C
    if flags & HAS_ID_LIST:
        size, = struct.unpack_from("<H", data, position)
        position += 2 + size
    if flags & HAS_LINK_INFO:
        size, header_size, _, _, base_offset = struct.unpack_from("<IIIII", data, position)
        if header_size >= 0x24:
            wide_offset, = struct.unpack_from("<I", data, position + 28)
            link["target"] = _until_nul(data, position + wide_offset, True, ansi)
        else:
            link["target"] = _until_nul(data, position + base_offset, False, ansi)
        position += size
    for bit, name in STRINGS:
        text = ""
        if flags & bit:
            count, = struct.unpack_from("<H", data, position)
            position += 2
            width = 2 if flags & IS_UNICODE else 1
            raw = data[position:position + width * count]
            position += width * count
            text = raw.decode("utf-16-le") if width == 2 else raw.decode(ansi, "replace")
        # Wine counts a closing NUL in each string.
        link[name] = text.rstrip("\0")
    return link
