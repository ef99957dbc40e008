#!/usr/bin/env python3
"""Prints the address of the Debian archive this machine's apt takes its
release from (the first "deb" source for its own codename, main included)
and that codename,
read from /etc/apt/sources.list and /etc/apt/sources.list.d/, one-line or
deb822 form, so the package's chroot fetches from where the machine does.

    debian_mirror.py"""

import glob
import os
import sys


def one_line_sources(text):
    for line in text.splitlines():
        line = line.split("#", 1)[0].split()
        if not line or line[0] != "deb":
            continue
        words = line[1:]
        if words and words[0].startswith("["):  # options such as [arch=amd64]
            while words and not words[0].endswith("]"):
                words = words[1:]
            words = words[1:]
        if len(words) >= 3:
            yield {"Types": ["deb"], "URIs": [words[0]], "Suites": [words[1]], "Components": words[2:]}


def deb822_sources(text):
    for stanza in text.split("\n\n"):
        fields, name = {}, None
        for line in stanza.splitlines():
            if line.startswith("#") or not line.strip():
                continue
            if line[0] in " \t" and name:  # a continuation line
                fields[name] += " " + line.strip()
            elif ":" in line:
                name, value = line.split(":", 1)
                name = name.strip()
                fields[name] = value.strip()
        if fields.get("Enabled", "yes").lower() == "no":
            continue
        yield {key: fields.get(key, "").split() for key in ("Types", "URIs", "Suites", "Components")}


def sources(apt_etc):
    files = [os.path.join(apt_etc, "sources.list")]
    files += sorted(glob.glob(os.path.join(apt_etc, "sources.list.d", "*.list")))
    files += sorted(glob.glob(os.path.join(apt_etc, "sources.list.d", "*.sources")))
    for path in files:
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as source:
            text = source.read()
        yield from (deb822_sources(text) if path.endswith(".sources") else one_line_sources(text))


def codename(os_release):
    with open(os_release, encoding="utf-8") as release:
        for line in release:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip().strip('"')
    raise LookupError(f"{os_release} names no VERSION_CODENAME")


def archive(apt_etc="/etc/apt", os_release="/etc/os-release"):
    """The archive's address and the release's codename."""
    release = codename(os_release)
    for source in sources(apt_etc):
        if "deb" in source["Types"] and release in source["Suites"] and "main" in source["Components"]:
            if source["URIs"]:
                return source["URIs"][0].rstrip("/"), release
    raise LookupError(f"no apt source in {apt_etc} gives {release} main")


if __name__ == "__main__":
    try:
        print(*archive())
    except (OSError, LookupError) as error:
        sys.exit(f"debian_mirror.py: {error}")
