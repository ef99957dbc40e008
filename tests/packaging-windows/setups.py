#!/usr/bin/env python3
"""The Windows setups and the portable zip that scripts/package-windows made,
checked as a person would find them.

The 64-bit setup runs under wine64 in a fresh prefix of its own, silently,
into each folder of INSTALLS in turn: what it installed, its shortcuts and
its entry among the installed programs; the installed programs run; then a
file of the person's own goes into the folder, the setup upgrades the
install in place, and the uninstaller, run silently and waited for, must
take away exactly what the setup put there and leave the prefix's registry
and drive C: as they were. Silently into each folder of REFUSALS, it must
end with the status that says why and change nothing; and through its
pages, on a desktop, it refuses such a folder on the directory page, asks
before Cancel quits, and once installed starts the program and not the
read-me. The 32-bit setup, which this machine cannot run, is checked
through objdump and NSIS's own listing of what it does, as the 64-bit one
is too.

    setups.py --packages DIR --build64 DIR --build32 DIR

A silent setup's status says only whether it refused the folder: a failure
while installing still ends with status 0, so what it did is looked at too.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from prefix_state import differences, export_registry, files_of
from shortcut import read_shortcut

# The end-to-end tests' desktop: Xvfb, openbox and xdotool.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import desktop  # noqa: E402
import harness  # noqa: E402

TIMEOUT = 120  # seconds any one Wine command may take
PIP_PYTHON = "/usr/bin/python3"  # Debian's, with pip, setuptools and wheel
WINDOW_TIMEOUT = 60  # seconds for the program's first window under a fresh Wine session
DEVICE_SELECTION = "Device Selection - Tarvex Sample"
CLOSE_PRESSES, CLOSE_TIMEOUT = 3, 20  # Alt+F4 at most this often, waiting this many seconds after each
UNINSTALL_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvexPlayer"
MENU_FOLDER = r"ProgramData\Microsoft\Windows\Start Menu\Programs\Tarvex Player"
DEFAULT_FOLDER = r"C:\Program Files\Tarvex Player"
# (what the case is, the folder given with /D= or None for the default, and
# what is run from it: the programs, and the console shortcut's command,
# which cmd reads from a batch file in the console's code page, so only
# where that can spell the folder; whether the folder is there, empty,
# before the setup; and whether an upgrade over an earlier version follows)
INSTALLS = (
    ("the default folder", None, {"programs", "library", "window", "console"}, False, True),
    ("an empty folder named with a space and non-ASCII letters", r"C:\Program Files\Tarvex Wellen äö 波形",
     {"programs", "window"}, True, False),
)
# The setup's exit statuses for a folder it refuses.
HOLDS_OTHERS, OTHERS_MAY_WRITE = 3, 4
# Folders the setup must refuse: (what the case is, the folder, the files of
# the person's own made in it first, as {path in the folder: content}, or
# None where the folder is not made; a folder made first that everyone may
# write to, which Wine reads from its Unix mode, or None; the status).
PERSONS_FILES = {"README.txt": b"The person's own notes.\r\n", "examples\\sine.txt": b"1,2,3\r\n"}
REFUSALS = (
    ("a folder holding files of the same names as the setup's", r"C:\Tools", PERSONS_FILES, None, HOLDS_OTHERS),
    ("Program Files itself", r"C:\Program Files", None, None, HOLDS_OTHERS),
    ("an empty folder that everyone may write to", r"C:\Tarvex", {}, r"C:\Tarvex", OTHERS_MAY_WRITE),
    ("a new folder in one that everyone may write to", r"C:\Shared\Tarvex Player", None, r"C:\Shared",
     OTHERS_MAY_WRITE),
)
SETUP_TITLE = "Tarvex Player {version} Setup"
NOTEPAD = "README.txt - Notepad"
PAGE_PRESSES, PAGE_WAIT = 20, 3  # Return at most this often on the setup's pages, this many seconds apart
PROGRAMS = ("tarvex-player.exe", "tarvex-cli.exe")
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
# The C interface: its DLL beside the programs, and in the Python package
# its own copy; its header and what a linker takes. Each of them is the
# build's (LIBRARY_FILES: the name installed, the build's file).
LIBRARY = "tarvex.dll"
LINKING = ("include\\tarvex.h", "lib\\libtarvex.dll.a", "lib\\tarvex.def")
LIBRARY_FILES = {LIBRARY: "libtarvex/tarvex.dll", "python\\tarvex\\tarvex.dll": "libtarvex/tarvex.dll",
                 "lib\\libtarvex.dll.a": "libtarvex/libtarvex.dll.a", "lib\\tarvex.def": "libtarvex/tarvex.def"}
# The Python package: the source's files, the version CMake writes, and the DLL.
PYTHON_PACKAGE = sorted([name for name in os.listdir(os.path.join(SOURCE, "python", "tarvex"))
                         if name != "_version.py.in"] + ["_version.py", LIBRARY])
WHEEL_PLATFORMS = {64: "win_amd64", 32: "win32"}
# What the setup writes beside the files, which the zip does not hold: the
# uninstaller, and its record of the files it installed.
SETUP_ONLY = ("uninstall.exe", "installed-files.txt")
# An earlier install that kept no record: the programs, the read-me and the
# examples alone. The setup must refuse to upgrade it over a tarvex.dll of
# the person's, and so too an install whose record lacks the name.
PERSONS_LIBRARY = b"The person's own tarvex.dll.\n"
EARLIER_INSTALLS = (
    ("a version that kept no record of its files", "unrecorded"),
    ("an install whose record lacks tarvex.dll", "left off"),
)
ANSI_CODE_PAGE = "cp1252"  # Wine's for an English or C locale
# The resources each program shows Explorer and Windows, by their type IDs.
RESOURCE_TYPES = {14: "an icon", 16: "a version resource", 24: "a manifest"}
MINGW_DLLS = re.compile(r"^(libstdc\+\+|libgcc|libwinpthread|kestrix)", re.IGNORECASE)


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


class Wine:
    """wine64 in a prefix of its own, with no display unless one is given."""

    def __init__(self, scratch):
        self.prefix = os.path.join(scratch, "prefix")
        home = os.path.join(scratch, "home")
        os.makedirs(home)
        self.env = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
        # UTF-8, so that non-ASCII names reach Windows intact; Wine's offer to
        # install .NET and a browser engine declined; and its menu builder
        # off, which would copy the Start menu's shortcuts into this
        # machine's desktop menu, with a home of its own besides.
        self.env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all", LC_ALL="C.UTF-8", HOME=home,
                        XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        self.wine = "/usr/lib/wine/wine64"
        self.server = "/usr/lib/wine/wineserver"

    def run(self, arguments, check=False, env=None, cwd=None):
        result = subprocess.run([self.wine] + arguments, env={**self.env, **(env or {})}, cwd=cwd,
                                capture_output=True, timeout=TIMEOUT)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(arguments)} ended with status {result.returncode}: "
                          f"{result.stderr.decode('utf-8', 'replace')}")
        return result

    def command_line(self, line):
        """Runs a command line as given, through cmd: Wine would quote an
        argument holding a space, and NSIS reads /D= and _?= only unquoted."""
        return self.run(["cmd", "/c", line])

    def wait(self):
        subprocess.run([self.server, "--wait"], env=self.env, timeout=TIMEOUT)

    def stop(self):
        subprocess.run([self.server, "-k"], env=self.env, timeout=TIMEOUT)

    def windows_path(self, path):
        """A path of this machine as Windows in the prefix names it (drive Z:)."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def unix_path(self, path):
        """A path on the prefix's drive C: as this machine names it."""
        expect(path[:3].upper() == "C:\\", f"{path} is not on drive C:")
        return os.path.join(self.prefix, "drive_c", *path[3:].split("\\"))


def state(wine):
    wine.wait()
    return export_registry(wine), files_of(os.path.join(wine.prefix, "drive_c"))


def expected_files(examples):
    return sorted(list(PROGRAMS) + ["README.txt", LIBRARY] + list(LINKING) + list(SETUP_ONLY)
                  + ["python\\pyproject.toml"] + [f"python\\tarvex\\{name}" for name in PYTHON_PACKAGE]
                  + [f"examples\\{name}" for name in examples])


def unrecorded_files(examples):
    """What the versions that kept no record of their files installed."""
    return sorted(list(PROGRAMS) + ["README.txt", "uninstall.exe"] + [f"examples\\{name}" for name in examples])


def built_files(builds):
    """{name in the program's folder: the build's file} for the programs and the C interface's files."""
    return {**{program: builds[program] for program in PROGRAMS},
            **{name: os.path.join(builds["build"], *path.split("/")) for name, path in LIBRARY_FILES.items()}}


def check_installed(wine, folder, version, examples, builds, own=()):
    """The files, beside the person's own (`own`), the shortcuts and the
    installed programs' entry."""
    unix_folder = wine.unix_path(folder)
    for name in expected_files(examples):
        expect(os.path.isfile(os.path.join(unix_folder, *name.split("\\"))), f"{folder}\\{name} was not installed")
    found = sorted(os.path.relpath(os.path.join(top, name), unix_folder).replace("/", "\\")
                   for top, _, names in os.walk(unix_folder) for name in names)
    expect(found == sorted(expected_files(examples) + list(own)), f"{folder} holds {found}")
    for name, path in built_files(builds).items():
        with open(os.path.join(unix_folder, *name.split("\\")), "rb") as installed, open(path, "rb") as built:
            expect(installed.read() == built.read(), f"{folder}\\{name} is not the build's {path}")

    menu = os.path.join(wine.prefix, "drive_c", *MENU_FOLDER.split("\\"))
    shortcuts = sorted(os.listdir(menu)) if os.path.isdir(menu) else []
    expect(shortcuts == ["Tarvex Player.lnk", "Uninstall Tarvex Player.lnk", "tarvex-cli console.lnk"],
           f"the Start menu folder holds {shortcuts}")
    # Wine writes a shortcut's target in its narrow form alone, in the
    # system's code page (1252), where letters outside it are "?"; the
    # working folder and the icon are written in full.
    links = {name: read_shortcut(os.path.join(menu, name), ansi=ANSI_CODE_PAGE) for name in shortcuts}
    narrow = folder.encode(ANSI_CODE_PAGE, "replace").decode(ANSI_CODE_PAGE)
    for name, program in (("Tarvex Player.lnk", "tarvex-player.exe"), ("Uninstall Tarvex Player.lnk", "uninstall.exe")):
        link = links[name]
        expect(link["target"] == f"{narrow}\\{program}" and link["working_dir"] == folder,
               f"the shortcut {name} points at {link}")
    player = links["Tarvex Player.lnk"]
    expect((player["icon"], player["icon_index"]) == (f"{folder}\\tarvex-player.exe", 0),
           f"the Tarvex Player shortcut's icon is {player['icon']},{player['icon_index']}")
    # The console starts in the profile of whoever opens it, and calls
    # tarvex-cli by its full path: cmd looks in its start folder first.
    console = links["tarvex-cli console.lnk"]
    expect(console["target"].lower() == r"c:\windows\system32\cmd.exe", f"the console shortcut points at {console}")
    expect(console["working_dir"] == "%USERPROFILE%", f"the console starts in {console['working_dir']}")
    expect(f"PATH={folder};%PATH%" in console["arguments"], f"the console's PATH: {console['arguments']}")
    expect(f'"{folder}\\tarvex-cli.exe" --help' in console["arguments"], f"the console's command: {console['arguments']}")

    registry = export_registry(wine)
    entry = registry.get(UNINSTALL_KEY)
    expect(entry is not None, f"no entry among the installed programs ({UNINSTALL_KEY})")
    size = sum(os.path.getsize(os.path.join(unix_folder, *name.split("\\")))
               for name in expected_files(examples) if name != "uninstall.exe")
    want = {
        "DisplayName": '"Tarvex Player"',
        "DisplayVersion": f'"{version}"',
        "Publisher": '"The tarvex-player developers"',
        "DisplayIcon": reg_string(f"{folder}\\tarvex-player.exe,0"),
        "InstallLocation": reg_string(folder),
        "UninstallString": reg_string(f'"{folder}\\uninstall.exe"'),
        "QuietUninstallString": reg_string(f'"{folder}\\uninstall.exe" /S'),
        "NoModify": "dword:00000001",
        "NoRepair": "dword:00000001",
    }
    for name, data in want.items():
        expect(entry.get(name) == data, f"{name} is {entry.get(name)}, not {data}")
    estimated = entry.get("EstimatedSize", "")
    expect(estimated.startswith("dword:") and abs(int(estimated[6:], 16) - size / 1024) <= len(expected_files(examples)),
           f"EstimatedSize is {estimated}, the files hold {size / 1024:.0f} KiB")
    return registry


def reg_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def check_programs(wine, folder):
    """The installed tarvex-cli checks and plays an installed example with
    the simulated board, and the console shortcut's command finds it."""
    example = f"{folder}\\examples\\sine.txt"
    cli = f"{folder}\\tarvex-cli.exe"
    result = wine.run([cli, "check", example])
    expect(result.returncode == 0, f"tarvex-cli check {example}: status {result.returncode}\n{result.stdout!r}")
    result = wine.run([cli, "play", example, "--for", "1s"])
    err = result.stderr.decode("utf-8", "replace")
    expect(result.returncode == 0 and "lines played" in err and "simulated board" in err,
           f"tarvex-cli play {example} --for 1s: status {result.returncode}\n{err}")
    print(f"  tarvex-cli checked and played {example}: {err.strip().splitlines()[-1]}")


# A C program as a Windows user writes one against the installed header,
# beside the README's example: the version and the boards.
VERSION_PROGRAM = r"""
#include <stdio.h>
#include <tarvex.h>

int main(void)
{
    const char *version = NULL;
    tarvex_board_info boards[TARVEX_BOARD_INDICES];
    size_t count = 0;
    if (tarvex_version(&version) != TARVEX_OK || tarvex_boards(boards, TARVEX_BOARD_INDICES, &count) != TARVEX_OK)
        return 1;
    printf("version %s, %u board indices, index 0 supported: %d\n", version, (unsigned)count, (int)boards[0].supported);
    return 0;
}
"""


def check_library(wine, folder, version, scratch):
    """The installed tarvex.dll, called from C programs built with the mingw
    cross compiler against the installed header and import library, as a
    Windows user links them, and run with the install's folder on PATH (the
    programs' own folder holds no DLL): the version, the boards, and the
    README's example played on the simulated board. The .def lists the
    header's functions, for Microsoft's lib.exe."""
    unix_folder = wine.unix_path(folder)
    directory = tempfile.mkdtemp(prefix="c-interface-", dir=scratch)
    with open(os.path.join(directory, "version.c"), "w") as out:
        out.write(VERSION_PROGRAM)
    shutil.copy(os.path.join(SOURCE, "examples", "c", "play_sine.c"), directory)
    for name in ("version", "play_sine"):
        path = os.path.join(directory, name)
        result = subprocess.run(["x86_64-w64-mingw32-gcc", "-std=c99", "-Wall", "-Werror",
                                 "-I", os.path.join(unix_folder, "include"), path + ".c",
                                 "-L", os.path.join(unix_folder, "lib"), "-ltarvex", "-o", path + ".exe"],
                                capture_output=True, timeout=TIMEOUT)
        expect(result.returncode == 0, f"{name}.c against {folder}\\include and lib: status {result.returncode}\n"
               f"{result.stderr.decode('utf-8', 'replace')}")
    env = {"WINEPATH": folder}
    result = wine.run([wine.windows_path(os.path.join(directory, "version.exe"))], env=env)
    out = result.stdout.decode("utf-8", "replace")
    expect(result.returncode == 0 and f"version {version}, 8 board indices, index 0 supported: 1" in out,
           f"a C program calling the installed tarvex.dll: status {result.returncode}\n{out}")
    result = wine.run([wine.windows_path(os.path.join(directory, "play_sine.exe"))], env=env)
    out = result.stdout.decode("utf-8", "replace")
    expect(result.returncode == 0 and re.search(r"[1-9][0-9]* lines played", out),
           f"play_sine.c against the installed tarvex.dll: status {result.returncode}\n{out}"
           f"{result.stderr.decode('utf-8', 'replace')}")
    with open(os.path.join(unix_folder, "include", "tarvex.h")) as header, \
            open(os.path.join(unix_folder, "lib", "tarvex.def")) as definitions:
        declared = sorted(set(re.findall(r"TARVEX_CALL (tarvex_\w+)", header.read())))
        listed = definitions.read().split()
    exported = sorted(word for word in listed if word.startswith("tarvex_"))
    expect(listed[:1] == ["EXPORTS"] and exported == declared,
           f"{folder}\\lib\\tarvex.def lists {exported}, the header declares {declared}")
    print(f"  C programs linked against {folder}\\lib called its tarvex.dll: {out.strip().splitlines()[-1]}")


def check_wheel(python_folder, width, version, library, scratch):
    """pip builds a wheel from the Python package's folder, as a Windows
    user's `pip install` of it does (from a copy: pip builds in the folder
    it is given): tagged for that Windows, holding the package's files with
    the DLL, its types and py.typed."""
    directory = tempfile.mkdtemp(prefix=f"wheel-{width}-", dir=scratch)
    copy = os.path.join(directory, "python")
    shutil.copytree(python_folder, copy)
    wheels = os.path.join(directory, "wheels")
    result = subprocess.run([PIP_PYTHON, "-m", "pip", "wheel", "--no-build-isolation", "--no-index", "--no-deps",
                             "--quiet", "-w", wheels, copy], capture_output=True, timeout=TIMEOUT,
                            env={**os.environ, "PIP_DISABLE_PIP_VERSION_CHECK": "1"})
    expect(result.returncode == 0, f"pip wheel {python_folder}: status {result.returncode}\n"
           f"{result.stderr.decode('utf-8', 'replace')}")
    built = os.listdir(wheels)
    name = f"tarvex-{version}-py3-none-{WHEEL_PLATFORMS[width]}.whl"
    expect(built == [name], f"pip built {built} from {python_folder}, not {name}")
    with zipfile.ZipFile(os.path.join(wheels, name)) as wheel:
        held = sorted(entry for entry in wheel.namelist() if not entry.startswith(f"tarvex-{version}.dist-info/"))
        want = sorted(f"tarvex/{entry}" for entry in PYTHON_PACKAGE)
        expect(held == want, f"the wheel {name} holds {held}, not {want}")
        with open(library, "rb") as dll:
            expect(wheel.read(f"tarvex/{LIBRARY}") == dll.read(), f"the wheel's {LIBRARY} is not the build's {library}")
        metadata = wheel.read(f"tarvex-{version}.dist-info/METADATA").decode()
        expect("Requires-Dist: numpy" in metadata, f"the wheel {name} does not ask for numpy:\n{metadata}")
    print(f"  pip built {name} from {python_folder}, holding the package and its {LIBRARY}")


def check_window(wine, folder, scratch):
    """The installed tarvex-player on a desktop of its own: the device
    selection shows with the simulated board answering, and closing it as
    a person does (Alt+F4) ends the program with status 0."""
    program = f"{folder}\\tarvex-player.exe"
    directory = tempfile.mkdtemp(prefix="desktop-", dir=scratch)
    output = os.path.join(directory, "tarvex-player.out")
    with desktop.Desktop(directory) as screen:
        with open(output, "wb") as out:
            player = subprocess.Popen([wine.wine, program], env={**wine.env, **screen.env}, stdin=subprocess.DEVNULL,
                                      stdout=out, stderr=subprocess.STDOUT)
        try:
            window = harness.wait_until(lambda: screen.windows(DEVICE_SELECTION), f'the window "{DEVICE_SELECTION}"',
                                        WINDOW_TIMEOUT)[0]
            # On a loaded machine a key pressed while Wine is still setting
            # the new window up can be lost; a person presses again.
            for press in range(1, CLOSE_PRESSES + 1):
                screen.close(window)
                try:
                    status = player.wait(CLOSE_TIMEOUT)
                    break
                except subprocess.TimeoutExpired:
                    expect(press < CLOSE_PRESSES and screen.windows(DEVICE_SELECTION),
                           f"{program} did not end within {CLOSE_TIMEOUT} s of Alt+F4 on its device selection, "
                           f"{press} time(s); its output: {open(output, 'rb').read()!r}")
        finally:
            harness.stop_process(player)
    expect(status == 0, f"{program} ended with status {status} once its device selection was closed")
    wine.wait()
    presses = "" if press == 1 else f" (Alt+F4 pressed {press} times)"
    print(f"  {program} showed the device selection and ended with status 0 when it was closed{presses}")


def check_console(wine, folder):
    """The console shortcut's own command line, in its start folder, run with
    /c instead of /k so that it ends: it must call the installed tarvex-cli,
    not a tarvex-cli.cmd that someone put into the start folder, which cmd
    looks in before PATH."""
    menu = os.path.join(wine.prefix, "drive_c", *MENU_FOLDER.split("\\"))
    link = read_shortcut(os.path.join(menu, "tarvex-cli console.lnk"), ansi=ANSI_CODE_PAGE)
    arguments = link["arguments"]
    expect(arguments.startswith("/k "), f"the console shortcut's arguments: {arguments}")
    profile = wine.run(["cmd", "/c", "echo %USERPROFILE%"], check=True).stdout.decode("utf-8", "replace").strip()
    planted = os.path.join(wine.unix_path(profile), "tarvex-cli.cmd")
    with open(planted, "w", newline="\r\n") as out:
        out.write("@echo a tarvex-cli.cmd that someone put into the start folder\n")
    try:
        with tempfile.TemporaryDirectory() as scratch:
            batch = os.path.join(scratch, "console.cmd")
            with open(batch, "w", encoding="ascii", newline="\r\n") as out:
                out.write(f'@cd /d "{link["working_dir"]}"\n@"{link["target"]}" /c {arguments[3:]}\n')
            result = wine.run(["cmd", "/c", wine.windows_path(batch)], cwd=scratch)
    finally:
        os.remove(planted)
    out = result.stdout.decode("utf-8", "replace")
    expect(result.returncode == 0 and "scan" in out and "check" in out and "play" in out and "someone" not in out,
           f"the console's tarvex-cli --help in {profile}: status {result.returncode}\n{out}")


def uninstall(wine, folder):
    """The uninstaller, as a copy outside its folder, told its folder with
    _?= so that it waits."""
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copy(os.path.join(wine.unix_path(folder), "uninstall.exe"), scratch)
        wine.command_line(f"{wine.windows_path(os.path.join(scratch, 'uninstall.exe'))} /S _?={folder}")
        wine.wait()


def run_setup(wine, setup, folder=None):
    """The setup, silently, into `folder` (by default, its own choice); its
    status once it and all it started have ended."""
    status = wine.command_line(f"{wine.windows_path(setup)} /S" + (f" /D={folder}" if folder else "")).returncode
    wine.wait()
    return status


def check_round(wine, case, folder, runs, made, upgrade, baseline, version, examples, builds):
    registry_before, files_before = baseline
    shown = folder or DEFAULT_FOLDER
    print(f"== the 64-bit setup into {case}: {shown}")
    if made:
        os.makedirs(wine.unix_path(shown))
    status = run_setup(wine, builds["setup"], folder)
    expect(status == 0, f"the setup ended with status {status}")
    folder = shown
    registry = check_installed(wine, folder, version, examples, builds)
    added, removed, changed = differences(registry_before, registry)
    expect(added == [UNINSTALL_KEY] and not removed and not changed,
           f"the setup changed the registry beyond its entry: added {added}, removed {removed}, changed {changed}")
    if "programs" in runs:
        check_programs(wine, folder)
    if "library" in runs:
        check_library(wine, folder, version, os.path.dirname(wine.prefix))
        check_wheel(os.path.join(wine.unix_path(folder), "python"), 64, version, built_files(builds)[LIBRARY],
                    os.path.dirname(wine.prefix))
    if "window" in runs:
        check_window(wine, folder, os.path.dirname(wine.prefix))
    if "console" in runs:
        check_console(wine, folder)

    own = os.path.join(wine.unix_path(folder), "Kestrix.dll")
    with open(own, "wb") as out:
        out.write(b"The person's own copy of the maker's library.\n")
    if upgrade:
        # The same setup over what the entry says is an earlier version: it
        # goes to that install's folder, and writes only its own files there.
        wine.run(["reg", "add", UNINSTALL_KEY, "/v", "DisplayVersion", "/d", "0.0", "/f"], check=True)
        status = run_setup(wine, builds["setup"])
        expect(status == 0, f"the setup over an earlier version ended with status {status}")
        check_installed(wine, folder, version, examples, builds, own=["Kestrix.dll"])
        with open(own, "rb") as kept:
            expect(kept.read() == b"The person's own copy of the maker's library.\n",
                   "the upgrade changed the person's Kestrix.dll")
        print("  upgraded over version 0.0 in place, the person's Kestrix.dll kept")
        check_upgrade_refusals(wine, folder, version, examples, builds)
    uninstall(wine, folder)
    registry, files = state(wine)
    with open(own, "rb") as kept:
        expect(kept.read() == b"The person's own copy of the maker's library.\n", "the person's Kestrix.dll changed")
    os.remove(own)
    installed_folder = os.path.relpath(wine.unix_path(folder), os.path.join(wine.prefix, "drive_c"))
    expected_added = [installed_folder, os.path.join(installed_folder, "Kestrix.dll")]
    added, removed, changed = differences(files_before, files)
    expect(added == sorted(expected_added) and not removed and not changed,
           f"after the uninstaller, drive C: differs: added {added}, removed {removed}, changed {changed}")
    added, removed, changed = differences(registry_before, registry)
    expect(not added and not removed and not changed,
           f"after the uninstaller, the registry differs: added {added}, removed {removed}, changed {changed}")
    # The folder, now empty, goes too, so the next round starts from the same state.
    os.rmdir(wine.unix_path(folder))
    print(f"  installed, checked and uninstalled: only the person's file was left, in {folder}")


def check_upgrade_refusals(wine, folder, version, examples, builds):
    """Over an earlier install beside which the person put a tarvex.dll of
    their own, which this version would overwrite: the setup refuses with
    status 3 and changes nothing; once the file is gone, it upgrades."""
    unix_folder = wine.unix_path(folder)
    record = os.path.join(unix_folder, "installed-files.txt")
    persons = os.path.join(unix_folder, LIBRARY)
    for case, earlier in EARLIER_INSTALLS:
        if earlier == "unrecorded":
            for name in set(expected_files(examples)) - set(unrecorded_files(examples)):
                os.remove(os.path.join(unix_folder, *name.split("\\")))
            for top, folders, names in os.walk(unix_folder, topdown=False):
                if top != unix_folder and not folders and not names:
                    os.rmdir(top)
        else:
            with open(record, newline="") as file:
                names = file.read().split("\r\n")
            expect(LIBRARY in names, f"{folder}\\installed-files.txt does not name {LIBRARY}: {names}")
            with open(record, "w", newline="") as out:
                out.write("\r\n".join(name for name in names if name != LIBRARY))
            os.remove(persons)
        with open(persons, "wb") as out:
            out.write(PERSONS_LIBRARY)
        registry_before, files_before = state(wine)
        status = run_setup(wine, builds["setup"])
        registry, files = state(wine)
        expect(status == HOLDS_OTHERS, f"over {case}, beside the person's {LIBRARY}: status {status}, "
               f"not {HOLDS_OTHERS}")
        for what, (added, removed, changed) in (("drive C:", differences(files_before, files)),
                                                ("the registry", differences(registry_before, registry))):
            expect(not added and not removed and not changed,
                   f"the refused upgrade over {case} changed {what}: added {added}, removed {removed}, "
                   f"changed {changed}")
        os.remove(persons)
        status = run_setup(wine, builds["setup"])
        expect(status == 0, f"the upgrade over {case} ended with status {status}")
        check_installed(wine, folder, version, examples, builds, own=["Kestrix.dll"])
        print(f"  refused to upgrade {case} over the person's {LIBRARY}, and upgraded it once that was gone")


def make_files(wine, folder, files):
    unix_folder = wine.unix_path(folder)
    os.makedirs(unix_folder, exist_ok=True)
    for name, content in files.items():
        path = os.path.join(unix_folder, *name.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content)


def check_refusal(wine, case, folder, files, writable, want, baseline, builds):
    """The setup, silently into a folder it must refuse: the status that says
    why, and the registry and drive C: as they were."""
    registry_before, _ = baseline
    print(f"== the 64-bit setup refuses {case}: {folder}")
    made = []
    if files is not None:
        make_files(wine, folder, files)
        made.append(wine.unix_path(folder))
    if writable:
        os.makedirs(wine.unix_path(writable), exist_ok=True)
        os.chmod(wine.unix_path(writable), 0o777)
        made.append(wine.unix_path(writable))
    try:
        fixture = files_of(os.path.join(wine.prefix, "drive_c"))
        status = run_setup(wine, builds["setup"], folder)
        registry, after = state(wine)
        expect(status == want, f"the setup ended with status {status}, not {want}")
        added, removed, changed = differences(fixture, after)
        expect(not added and not removed and not changed,
               f"drive C: differs: added {added}, removed {removed}, changed {changed}")
        added, removed, changed = differences(registry_before, registry)
        expect(not added and not removed and not changed,
               f"the registry differs: added {added}, removed {removed}, changed {changed}")
    finally:
        for path in made:
            shutil.rmtree(path, ignore_errors=True)
    print(f"  refused with status {status}, and nothing changed")


def check_pages(wine, version, builds, scratch):
    """The setup through its pages, keys pressed as a person does: the
    directory page refuses a folder of the person's files, Cancel asks
    before it quits, and once installed the finish page starts the program
    (through the shell) and leaves the read-me closed."""
    print("== the 64-bit setup through its pages")
    # The setup's window adds a space and the page's name, if any, to the
    # title its message boxes have.
    setup_windows = "^" + SETUP_TITLE.format(version=version).replace(".", r"\.")
    # Unquoted names, as Wine would quote an argument with a space, and
    # NSIS reads /D= only unquoted.
    refused, installed = r"C:\Tools", r"C:\TarvexPaged"
    make_files(wine, refused, PERSONS_FILES)
    fixture = files_of(wine.unix_path(refused))
    directory = tempfile.mkdtemp(prefix="pages-", dir=scratch)
    try:
        with desktop.Desktop(directory) as screen:
            env = {**wine.env, **screen.env}

            def start(folder):
                return subprocess.Popen([wine.wine, wine.windows_path(builds["setup"]), f"/D={folder}"], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

            def windows(count, what):
                """The setup's windows, once there are `count` of them."""
                def counted():
                    found = screen.windows_matching(setup_windows)
                    return len(found) == count and found
                return harness.wait_until(counted, what, WINDOW_TIMEOUT)

            setup = start(refused)
            try:
                page = windows(1, "the setup's window")[0]
                screen.activate(page)
                screen.keys("Return")  # Install
                box = [window for window in windows(2, "the directory page's refusal") if window != page][0]
                screen.activate(box)
                screen.keys("Return")
                windows(1, "the refusal to close")
                expect(setup.poll() is None, f"the setup ended with status {setup.poll()} on refusing {refused}")
                screen.activate(page)
                screen.keys("Escape")  # Cancel
                question = [window for window in windows(2, "Cancel's question") if window != page][0]
                expect(setup.poll() is None, "Cancel quit the setup without asking")
                screen.activate(question)
                screen.keys("Return")  # Yes
                setup.wait(WINDOW_TIMEOUT)
            finally:
                harness.stop_process(setup)
            wine.wait()
            expect(files_of(wine.unix_path(refused)) == fixture, f"the setup changed {refused}")
            print(f"  the directory page refused {refused}, and Cancel asked before quitting")

            setup = start(installed)
            try:
                page = windows(1, "the setup's window")[0]
                # Install, then, once the files are in, Finish.
                for _ in range(PAGE_PRESSES):
                    screen.activate(page)
                    screen.keys("Return")
                    try:
                        setup.wait(PAGE_WAIT)
                        break
                    except subprocess.TimeoutExpired:
                        pass
                expect(setup.poll() is not None, f"the setup did not end after Return {PAGE_PRESSES} times")
            finally:
                harness.stop_process(setup)
            expect(os.path.isfile(os.path.join(wine.unix_path(installed), "tarvex-player.exe")),
                   f"the setup did not install into {installed}")
            player = screen.wait_window(DEVICE_SELECTION, WINDOW_TIMEOUT)
            expect(not screen.windows(NOTEPAD), "the finish page opened the read-me")
            screen.close(player)
            screen.wait_window_gone(DEVICE_SELECTION)
            expect(not screen.windows(NOTEPAD), "the finish page opened the read-me")
        wine.wait()
        print(f"  installed into {installed} through the pages; Finish started the program and not the read-me")
        uninstall(wine, installed)
        expect(not os.path.exists(wine.unix_path(installed)), f"the uninstaller left {installed}")
    finally:
        shutil.rmtree(wine.unix_path(refused), ignore_errors=True)


def listing_checks(listing, width, version, examples, builds):
    """NSIS's own listing of the setup: its target, its registry view, every
    file installed (the programs of the build objdump reads, by their size)
    and deleted by name, nothing written to PATH."""
    with open(listing, encoding="utf-8", errors="replace") as file:
        text = file.read()
    target = "amd64-unicode" if width == 64 else "x86-unicode"
    expect(f"Target: {target}" in text, f"{listing}: not made for {target}")
    expect(re.search(rf"^SetRegView: {width}$", text, re.MULTILINE), f"{listing}: not the {width}-bit registry view")
    # A file of the same content as one before it is "0/SIZE bytes".
    files = re.findall(r'^File: "([^"]+)" (?:\d+/)?(\d+) bytes', text, re.MULTILINE)
    want = sorted([name.split("\\")[-1] for name in expected_files(examples) if name != "uninstall.exe"])
    expect(sorted(name for name, _ in files) == want, f"{listing}: installs {sorted(files)}, not {want}")
    sizes = {}
    for name, size in files:
        sizes.setdefault(name, set()).add(size)
    for name, path in built_files(builds).items():
        base, built = name.split("\\")[-1], str(os.path.getsize(path))
        expect(sizes.get(base) == {built}, f"{listing}: {name} of {sizes.get(base)} bytes, the build's {built}")
    deleted = re.findall(r'^Delete: "\$INSTDIR\\([^"]+)"', text, re.MULTILINE)
    expect(sorted(deleted) == expected_files(examples), f"{listing}: the uninstaller deletes {sorted(deleted)}")
    # The folders only once empty, each before the one that holds it.
    removed = re.findall(r'^RMDir: "\$INSTDIR(\\[^"]*)?"$', text, re.MULTILINE)
    folders = sorted({"\\".join(name.split("\\")[:depth]) for name in expected_files(examples)
                      for depth in range(1, name.count("\\") + 1)}, reverse=True)
    expect(removed == ["\\" + folder for folder in folders] + [""],
           f"{listing}: the uninstaller removes the folders {removed}, not {folders} and then its own")
    expect(not re.search(r"^(RMDir|Delete): /r", text, re.MULTILINE | re.IGNORECASE),
           f"{listing}: the uninstaller deletes a folder with all it holds")
    expect(f"DisplayVersion={version}\n" in text, f"{listing}: DisplayVersion is not {version}")
    expect(not re.search(r"^WriteReg\w*: .*\\(Environment|PATH)\b", text, re.MULTILINE | re.IGNORECASE),
           f"{listing}: the setup writes an environment variable")


def binary_checks(setup, programs, library, width):
    """The setup, the programs and tarvex.dll of their width; the programs
    and the DLL importing no mingw DLL and never Kestrix.dll; the programs
    with their resources."""
    objdump = ("x86_64" if width == 64 else "i686") + "-w64-mingw32-objdump"
    want = "pei-x86-64" if width == 64 else "pei-i386"
    for path in [setup, library] + programs:
        header = subprocess.run([objdump, "-f", path], capture_output=True, text=True, check=True).stdout
        expect(f"file format {want}" in header, f"{path} is not {want}:\n{header}")
    for path in [library] + programs:
        dump = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout
        imports = re.findall(r"DLL Name: (\S+)", dump)
        expect(imports and not any(MINGW_DLLS.match(name) for name in imports), f"{path} imports {imports}")
        if path == library:
            continue
        # The resource directory's top level, its entries three spaces in,
        # names the types it holds.
        resources = dump.partition("The .rsrc Resource Directory section:")[2]
        types = {int(found, 16) for found in re.findall(r"^[0-9a-f]+   Entry: ID: (0x[0-9a-f]+)", resources, re.MULTILINE)}
        for type_id, what in RESOURCE_TYPES.items():
            expect(type_id in types, f"{path} holds no {what} (its resource types: {sorted(types)})")


def check_zip(archive, version, examples, builds):
    folder = f"tarvex-player-{version}-win64"
    listed = subprocess.run(["unzip", "-Z1", archive], capture_output=True, text=True, check=True).stdout.split()
    names = sorted(name[len(folder) + 1:] for name in listed if not name.endswith("/"))
    want = sorted(name.replace("\\", "/") for name in expected_files(examples) if name not in SETUP_ONLY)
    expect(all(name.startswith(folder + "/") for name in listed) and names == want,
           f"{archive} holds {listed}, not {want} in {folder}/")
    for name, path in built_files(builds).items():
        content = subprocess.run(["unzip", "-p", archive, f"{folder}/{name.replace(chr(92), '/')}"],
                                 capture_output=True, check=True).stdout
        with open(path, "rb") as built:
            expect(content == built.read(), f"{archive}'s {name} is not the 64-bit build's")


def project_version(build):
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        match = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache.read(), re.MULTILINE)
    expect(match, f"{build}/CMakeCache.txt names no project version")
    return match.group(1)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--packages", "--build64", "--build32"):
        parser.add_argument(option, required=True)
    options = parser.parse_args()
    for tool in ["makensis", "unzip", "x86_64-w64-mingw32-objdump", "i686-w64-mingw32-objdump",
                 "x86_64-w64-mingw32-gcc"] + desktop.TOOLS:
        if shutil.which(tool) is None:
            print(f"{tool} is missing: scripts/install-deps installs it", file=sys.stderr)
            return 1
    if subprocess.run([PIP_PYTHON, "-c", "import setuptools, wheel, pip"], capture_output=True).returncode != 0:
        print(f"{PIP_PYTHON} lacks pip, setuptools or wheel: scripts/install-deps installs them", file=sys.stderr)
        return 1
    version = project_version(options.build64)
    examples = sorted(name for name in os.listdir(os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
                      if name.endswith(".txt"))
    packages = os.path.abspath(options.packages)
    builds = {width: {program: os.path.join(os.path.abspath(build), "cli" if program == "tarvex-cli.exe" else "ui-win32",
                                            program) for program in PROGRAMS}
              for width, build in ((64, options.build64), (32, options.build32))}
    for width, build in ((64, options.build64), (32, options.build32)):
        builds[width]["setup"] = os.path.join(packages, f"tarvex-player-{version}-win{width}-setup.exe")
        builds[width]["build"] = os.path.abspath(build)
    archive = os.path.join(packages, f"tarvex-player-{version}-win64.zip")

    failures = []

    def attempt(what, check, *arguments):
        try:
            check(*arguments)
        except (Failure, harness.Failure, subprocess.SubprocessError, OSError) as failure:
            failures.append(f"{what}: {failure}")
            print(f"FAIL: {what}: {failure}", file=sys.stderr)

    for width, build in ((64, options.build64), (32, options.build32)):
        listing = os.path.join(build, "packaging", "windows", f"tarvex-player-{version}-win{width}-setup.listing.txt")
        attempt(f"the {width}-bit setup's listing", listing_checks, listing, width, version, examples, builds[width])
        attempt(f"the {width}-bit setup's files", binary_checks, builds[width]["setup"],
                [builds[width][program] for program in PROGRAMS], built_files(builds[width])[LIBRARY], width)
    attempt("the portable zip", check_zip, archive, version, examples, builds[64])
    # The 32-bit setup's Python package, as its build made it.
    with tempfile.TemporaryDirectory(prefix="tarvex-wheel-") as scratch:
        attempt("the 32-bit Python package's wheel", check_wheel, os.path.join(builds[32]["build"], "python"), 32,
                version, built_files(builds[32])[LIBRARY], scratch)

    with tempfile.TemporaryDirectory(prefix="tarvex-setup-") as scratch:
        wine = Wine(scratch)
        try:
            wine.run(["wineboot", "--init"], check=True)
            baseline = state(wine)
            for case, folder, runs, made, upgrade in INSTALLS:
                failed_before = len(failures)
                attempt(f"the 64-bit setup into {case}", check_round, wine, case, folder, runs, made, upgrade,
                        baseline, version, examples, builds[64])
                if len(failures) > failed_before:
                    break  # the next round would start from another state
            else:
                for case, folder, files, writable, status in REFUSALS:
                    attempt(f"the 64-bit setup into {case}", check_refusal, wine, case, folder, files, writable,
                            status, baseline, builds[64])
                attempt("the 64-bit setup's pages", check_pages, wine, version, builds[64], scratch)
        finally:
            wine.stop()

    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    print("The Windows setups and the portable zip passed every check")
    return 0


if __name__ == "__main__":
    sys.exit(main())
