#!/usr/bin/env python3
"""The Windows setups and the portable zip that scripts/package-windows made,
checked as a person would find them.

The 64-bit setup runs under wine64 in a fresh prefix of its own, silently,
into each folder of INSTALLS in turn: what it installed, its shortcuts and
its entry among the installed programs; the installed programs run; then a
file of the person's own goes into the folder, and the uninstaller, run
silently and waited for, must take away exactly what the setup put there
and leave the prefix's registry and drive C: as they were. The 32-bit setup,
which this machine cannot run, is checked through objdump and NSIS's own
listing of what it does, as the 64-bit one is too.

    setups.py --packages DIR --build64 DIR --build32 DIR

A silent setup ends with status 0 even when it failed, so its status is not
looked at: what it did is.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from prefix_state import differences, export_registry, files_of
from shortcut import read_shortcut

# The end-to-end tests' desktop: Xvfb, openbox and xdotool.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import desktop  # noqa: E402
import harness  # noqa: E402

TIMEOUT = 120  # seconds any one Wine command may take
WINDOW_TIMEOUT = 60  # seconds for the program's first window under a fresh Wine session
DEVICE_SELECTION = "Device Selection - Tarvex Sample"
CLOSE_PRESSES, CLOSE_TIMEOUT = 3, 20  # Alt+F4 at most this often, waiting this many seconds after each
UNINSTALL_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvexPlayer"
MENU_FOLDER = r"ProgramData\Microsoft\Windows\Start Menu\Programs\Tarvex Player"
DEFAULT_FOLDER = r"C:\Program Files\Tarvex Player"
# (what the case is, the folder given with /D= or None for the default, and
# what is run from it: the programs, and the console shortcut's command,
# which cmd reads from a batch file in the console's code page, so only
# where that can spell the folder)
INSTALLS = (
    ("the default folder", None, {"programs", "window", "console"}),
    ("a folder named with a space and non-ASCII letters", r"C:\Program Files\Tarvex Wellen äö 波形",
     {"programs", "window"}),
    # Its uninstaller must leave Program Files itself and all it held.
    ("Program Files itself", r"C:\Program Files", set()),
)
PROGRAMS = ("tarvex-player.exe", "tarvex-cli.exe")
ANSI_CODE_PAGE = "cp1252"  # Wine's for an English or C locale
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
    return sorted(list(PROGRAMS) + ["README.txt", "uninstall.exe"] + [f"examples\\{name}" for name in examples])


def check_installed(wine, folder, version, examples, builds):
    """The files, the shortcuts and the installed programs' entry."""
    unix_folder = wine.unix_path(folder)
    for name in expected_files(examples):
        expect(os.path.isfile(os.path.join(unix_folder, *name.split("\\"))), f"{folder}\\{name} was not installed")
    if folder != r"C:\Program Files":
        found = sorted(os.path.relpath(os.path.join(top, name), unix_folder).replace("/", "\\")
                       for top, _, names in os.walk(unix_folder) for name in names)
        expect(found == expected_files(examples), f"{folder} holds {found}")
    for program in PROGRAMS:
        with open(os.path.join(unix_folder, program), "rb") as installed, open(builds[program], "rb") as built:
            expect(installed.read() == built.read(), f"{folder}\\{program} is not the build's {program}")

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
    console = links["tarvex-cli console.lnk"]
    expect(console["target"].lower() == r"c:\windows\system32\cmd.exe", f"the console shortcut points at {console}")
    expect(f"PATH={folder};%PATH%" in console["arguments"], f"the console's PATH: {console['arguments']}")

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
    """The console shortcut's own command line, run with /c instead of /k so
    that it ends: tarvex-cli must be found through that console's PATH."""
    menu = os.path.join(wine.prefix, "drive_c", *MENU_FOLDER.split("\\"))
    link = read_shortcut(os.path.join(menu, "tarvex-cli console.lnk"), ansi=ANSI_CODE_PAGE)
    arguments = link["arguments"]
    expect(arguments.startswith("/k "), f"the console shortcut's arguments: {arguments}")
    with tempfile.TemporaryDirectory() as scratch:
        batch = os.path.join(scratch, "console.cmd")
        with open(batch, "w", encoding="ascii", newline="\r\n") as out:
            out.write(f'@"{link["target"]}" /c {arguments[3:]}\n')
        result = wine.run(["cmd", "/c", wine.windows_path(batch)], cwd=scratch)
    out = result.stdout.decode("utf-8", "replace")
    expect(result.returncode == 0 and "scan" in out and "check" in out and "play" in out,
           f"the console's tarvex-cli --help: status {result.returncode}\n{out}")


def uninstall(wine, folder):
    """The uninstaller, as a copy outside its folder, told its folder with
    _?= so that it waits."""
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copy(os.path.join(wine.unix_path(folder), "uninstall.exe"), scratch)
        wine.command_line(f"{wine.windows_path(os.path.join(scratch, 'uninstall.exe'))} /S _?={folder}")
        wine.wait()


def check_round(wine, case, folder, runs, baseline, version, examples, builds):
    registry_before, files_before = baseline
    shown = folder or DEFAULT_FOLDER
    print(f"== the 64-bit setup into {case}: {shown}")
    line = f"{wine.windows_path(builds['setup'])} /S" + (f" /D={folder}" if folder else "")
    wine.command_line(line)
    wine.wait()
    folder = shown
    registry = check_installed(wine, folder, version, examples, builds)
    added, removed, changed = differences(registry_before, registry)
    expect(added == [UNINSTALL_KEY] and not removed and not changed,
           f"the setup changed the registry beyond its entry: added {added}, removed {removed}, changed {changed}")
    if "programs" in runs:
        check_programs(wine, folder)
    if "window" in runs:
        check_window(wine, folder, os.path.dirname(wine.prefix))
    if "console" in runs:
        check_console(wine, folder)

    own = os.path.join(wine.unix_path(folder), "Kestrix.dll")
    with open(own, "wb") as out:
        out.write(b"The person's own copy of the maker's library.\n")
    uninstall(wine, folder)
    registry, files = state(wine)
    with open(own, "rb") as kept:
        expect(kept.read() == b"The person's own copy of the maker's library.\n", "the person's Kestrix.dll changed")
    os.remove(own)
    installed_folder = os.path.relpath(wine.unix_path(folder), os.path.join(wine.prefix, "drive_c"))
    expected_added = [] if folder == r"C:\Program Files" else [installed_folder]
    expected_added += [os.path.join(installed_folder, "Kestrix.dll")]
    added, removed, changed = differences(files_before, files)
    expect(added == sorted(expected_added) and not removed and not changed,
           f"after the uninstaller, drive C: differs: added {added}, removed {removed}, changed {changed}")
    added, removed, changed = differences(registry_before, registry)
    expect(not added and not removed and not changed,
           f"after the uninstaller, the registry differs: added {added}, removed {removed}, changed {changed}")
    # The folder, now empty, goes too, so the next round starts from the same state.
    if expected_added[0] == installed_folder:
        os.rmdir(wine.unix_path(folder))
    print(f"  installed, checked and uninstalled: only the person's file was left, in {folder}")


def listing_checks(listing, width, version, examples, builds):
    """NSIS's own listing of the setup: its target, its registry view, every
    file installed (the programs of the build objdump reads, by their size)
    and deleted by name, nothing written to PATH."""
    with open(listing, encoding="utf-8", errors="replace") as file:
        text = file.read()
    target = "amd64-unicode" if width == 64 else "x86-unicode"
    expect(f"Target: {target}" in text, f"{listing}: not made for {target}")
    expect(re.search(rf"^SetRegView: {width}$", text, re.MULTILINE), f"{listing}: not the {width}-bit registry view")
    sizes = dict(re.findall(r'^File: "([^"]+)" (\d+) bytes', text, re.MULTILINE))
    want = sorted([name.split("\\")[-1] for name in expected_files(examples) if name != "uninstall.exe"])
    expect(sorted(sizes) == want, f"{listing}: installs {sorted(sizes)}, not {want}")
    for program in PROGRAMS:
        built = os.path.getsize(builds[program])
        expect(sizes.get(program) == str(built), f"{listing}: {program} of {sizes.get(program)} bytes, the build's {built}")
    deleted = re.findall(r'^Delete: "\$INSTDIR\\([^"]+)"', text, re.MULTILINE)
    expect(sorted(deleted) == expected_files(examples), f"{listing}: the uninstaller deletes {sorted(deleted)}")
    expect(not re.search(r"^(RMDir|Delete): /r", text, re.MULTILINE | re.IGNORECASE),
           f"{listing}: the uninstaller deletes a folder with all it holds")
    expect(f"DisplayVersion={version}\n" in text, f"{listing}: DisplayVersion is not {version}")
    expect(not re.search(r"^WriteReg\w*: .*\\(Environment|PATH)\b", text, re.MULTILINE | re.IGNORECASE),
           f"{listing}: the setup writes an environment variable")


def binary_checks(setup, programs, width):
    objdump = ("x86_64" if width == 64 else "i686") + "-w64-mingw32-objdump"
    want = "pei-x86-64" if width == 64 else "pei-i386"
    for path in [setup] + programs:
        header = subprocess.run([objdump, "-f", path], capture_output=True, text=True, check=True).stdout
        expect(f"file format {want}" in header, f"{path} is not {want}:\n{header}")
    for path in programs:
        dump = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout
        imports = re.findall(r"DLL Name: (\S+)", dump)
        expect(imports and not any(MINGW_DLLS.match(name) for name in imports), f"{path} imports {imports}")


def check_zip(archive, version, examples, installed_programs):
    folder = f"tarvex-player-{version}-win64"
    listed = subprocess.run(["unzip", "-Z1", archive], capture_output=True, text=True, check=True).stdout.split()
    names = sorted(name[len(folder) + 1:] for name in listed if not name.endswith("/"))
    want = sorted(name.replace("\\", "/") for name in expected_files(examples) if name != "uninstall.exe")
    expect(all(name.startswith(folder + "/") for name in listed) and names == want,
           f"{archive} holds {listed}, not {want} in {folder}/")
    for program, path in installed_programs.items():
        content = subprocess.run(["unzip", "-p", archive, f"{folder}/{program}"], capture_output=True,
                                 check=True).stdout
        with open(path, "rb") as built:
            expect(content == built.read(), f"{archive}'s {program} is not the 64-bit build's")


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
    for tool in ["makensis", "unzip", "x86_64-w64-mingw32-objdump", "i686-w64-mingw32-objdump"] + desktop.TOOLS:
        if shutil.which(tool) is None:
            print(f"{tool} is missing: scripts/install-deps installs it", file=sys.stderr)
            return 1
    version = project_version(options.build64)
    examples = sorted(name for name in os.listdir(os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
                      if name.endswith(".txt"))
    packages = os.path.abspath(options.packages)
    builds = {width: {program: os.path.join(os.path.abspath(build), "cli" if program == "tarvex-cli.exe" else "ui-win32",
                                            program) for program in PROGRAMS}
              for width, build in ((64, options.build64), (32, options.build32))}
    for width in (64, 32):
        builds[width]["setup"] = os.path.join(packages, f"tarvex-player-{version}-win{width}-setup.exe")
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
                [builds[width][program] for program in PROGRAMS], width)
    attempt("the portable zip", check_zip, archive, version, examples,
            {program: builds[64][program] for program in PROGRAMS})

    with tempfile.TemporaryDirectory(prefix="tarvex-setup-") as scratch:
        wine = Wine(scratch)
        try:
            wine.run(["wineboot", "--init"], check=True)
            baseline = state(wine)
            for case, folder, runs in INSTALLS:
                failed_before = len(failures)
                attempt(f"the 64-bit setup into {case}", check_round, wine, case, folder, runs, baseline,
                        version, examples, builds[64])
                if len(failures) > failed_before:
                    break  # the next round would start from another state
        finally:
            wine.stop()

    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    print("The Windows setups and the portable zip passed every check")
    return 0


if __name__ == "__main__":
    sys.exit(main())
