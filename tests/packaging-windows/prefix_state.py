"""What a Wine prefix holds, to compare before and after: its registry as
Wine's own `reg export` writes it, and every file and folder of drive C:
with its content's digest."""

import hashlib
import os
import re
import subprocess
import tempfile
import time

HIVES = ("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER")
# Keys Wine makes anew each time a Wine session starts, whatever program
# runs: its display driver's (a fresh id for the display, its adapters and
# monitors), and the volatile keys that wineboot, the service manager and
# the device services write as they start (the hardware, the computer's
# name, the drives, the network cards, the services' current set, the
# device interfaces' Control keys). The volatile ones are never written to
# the prefix's own files, so nothing a setup leaves there outlasts the
# session; and an export taken while a new session is still starting
# holds only some of them. Every other key is compared.
SESSION_KEYS = (
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video",
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}",
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Class\\{4D36E96E-E325-11CE-BFC1-08002BE10318}",
    "HKEY_LOCAL_MACHINE\\Hardware",
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName",
    "HKEY_LOCAL_MACHINE\\System\\MountedDevices",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
    "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ServiceCurrent",
)
# A device interface's volatile "Control" key, below any interface class.
SESSION_KEY_PATTERN = re.compile(
    r"^HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\DeviceClasses\\[^\\]+\\[^\\]+\\(#\\)?Control(\\|$)",
    re.IGNORECASE)


def _of_session(key):
    return (any(key.lower() == session.lower() or key.lower().startswith(session.lower() + "\\")
                for session in SESSION_KEYS)
            or SESSION_KEY_PATTERN.match(key) is not None)


def parse_export(text):
    """{key: {value name: data}} from a .reg file's text, its continued
    lines joined."""
    keys, current, pending = {}, None, ""
    for line in text.splitlines():
        if pending:
            line = pending + line.lstrip()
            pending = ""
        if line.endswith("\\") and current is not None and not line.startswith("["):
            pending = line[:-1]
            continue
        if line.startswith("[") and line.endswith("]"):
            current = keys.setdefault(line[1:-1], {})
        elif current is not None and "=" in line:
            name, data = _split_value(line)
            current[name] = data
    return keys


def _split_value(line):
    if line.startswith("@="):
        return "@", line[2:]
    # "name"="data": the name's own quotes are escaped with a backslash.
    end, escaped = 1, False
    while end < len(line):
        if escaped:
            escaped = False
        elif line[end] == "\\":
            escaped = True
        elif line[end] == '"':
            break
        end += 1
    return line[1:end].replace('\\"', '"').replace("\\\\", "\\"), line[end + 2:]


def export_registry(wine):
    """Both hives, exported by reg.exe inside the prefix."""
    keys = {}
    with tempfile.TemporaryDirectory() as scratch:
        for hive in HIVES:
            path = os.path.join(scratch, f"{hive}.reg")
            # reg.exe now and then ends with status 1 and says nothing while
            # the prefix's session is still starting: it is asked again.
            for attempt in range(3):
                if wine.run(["reg", "export", hive, wine.windows_path(path), "/y"]).returncode == 0:
                    break
                time.sleep(1)
            else:
                wine.run(["reg", "export", hive, wine.windows_path(path), "/y"], check=True)
            with open(path, "rb") as export:
                keys.update(parse_export(export.read().decode("utf-16")))
    return {key: values for key, values in keys.items() if not _of_session(key)}


def files_of(drive_c):
    """{path under drive C: (with / between names): digest, or "folder"}."""
    found = {}
    for folder, folders, files in os.walk(drive_c):
        relative = os.path.relpath(folder, drive_c)
        for name in folders:
            path = os.path.join(folder, name)
            # Wine's links to this machine's home folders are not followed.
            found[os.path.normpath(os.path.join(relative, name))] = "link" if os.path.islink(path) else "folder"
        folders[:] = [name for name in folders if not os.path.islink(os.path.join(folder, name))]
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                digest = "link to " + os.readlink(path)
            else:
                with open(path, "rb") as file:
                    digest = hashlib.sha256(file.read()).hexdigest()
            found[os.path.normpath(os.path.join(relative, name))] = digest
    return found


def differences(before, after):
    """The entries added, removed and changed between two dicts, as three
    sorted lists of their names."""
    added = sorted(set(after) - set(before))
    removed = sorted(set(before) - set(after))
    changed = sorted(name for name in set(before) & set(after) if before[name] != after[name])
    return added, removed, changed
