"""A Wine prefix of the test's own, the Windows program started in it on the
desktop with the stand-in Kestrix.dll beside it, and the probe that reads
its windows' texts."""

import os
import re
import shutil
import subprocess
import tempfile
import time

from harness import Failure, expect, stop_process
from player import Player

BOOT_TIMEOUT = 300   # seconds for wineboot --init; about 30 on an idle machine, a minute and more on a loaded one
IDLE_TIMEOUT = 120   # seconds for Wine's server to end once nothing runs in the prefix
COMMAND_TIMEOUT = 60  # seconds for a Windows command (reg, the probe) to run
# Seconds the log may take to show what a journey waits for. Each line the
# program plays asks Wine's server for waiting messages; on a loaded machine
# the server's answers come slowly, and a batch of 1023 lines may take
# seconds.
CALL_TIMEOUT = 60
# Seconds a program that was asked to end may take before it counts as
# hung: the first one in a prefix ends with Wine's own processes around it.
EXIT_TIMEOUT = 30


def windows_path(path):
    """The Windows name of a path of this machine: Wine shows its root as Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WinePrefix:
    """A fresh prefix in a temporary folder, made with wineboot, ended with
    `wineserver -k` and removed. Use with `with`. Its processes run on the
    desktop whose variables `display` holds, with a home folder of their
    own, so that Wine links none of the user's folders into the prefix."""

    def __init__(self, wine, display):
        self.wine = wine
        self.wineserver = os.path.join(os.path.dirname(wine), "wineserver")
        self._directory = tempfile.mkdtemp(prefix="tarvex-wine-")
        self.path = os.path.join(self._directory, "prefix")
        home = os.path.join(self._directory, "home")
        os.makedirs(home)
        self.env = {**display, "WINEPREFIX": self.path, "WINEDEBUG": "-all",
                    # No offer to install .NET or a browser engine, and no menu entries.
                    "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d", "HOME": home}

    def __enter__(self):
        try:
            self.run_command(["wineboot", "--init"], timeout=BOOT_TIMEOUT)
            self.wait_idle()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *_):
        try:
            subprocess.run([self.wineserver, "-k"], env={**os.environ, **self.env}, capture_output=True,
                           timeout=COMMAND_TIMEOUT)
        finally:
            shutil.rmtree(self._directory, ignore_errors=True)

    def run_command(self, arguments, timeout=COMMAND_TIMEOUT):
        """Runs a Windows program in the prefix; gives its standard output as bytes."""
        done = subprocess.run([self.wine, *arguments], env={**os.environ, **self.env}, cwd=self._directory,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        if done.returncode != 0:
            raise Failure(f"{' '.join(arguments)} failed with status {done.returncode}: "
                          f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout

    def wait_idle(self):
        """Waits for Wine's server to end, which it does a few seconds after
        the prefix's last process; it then has written the registry to its files."""
        subprocess.run([self.wineserver, "-w"], env={**os.environ, **self.env}, timeout=IDLE_TIMEOUT)

    # What a program may leave behind

    def settle(self, probe):
        """Lets Wine finish what it does the first time a program of the
        prefix meets the display (it records the display adapter and the
        monitors in the registry), so that a snapshot taken now changes
        only by what later programs do."""
        self.probe(probe, "")
        self.wait_idle()

    def registry(self):
        """The registry's files, each as {key: its values' lines}, without
        the times Wine writes: at every key it saves (`[key] seconds` and
        `#time=`), and the display driver's date and time, which it sets
        whenever a program starts on the display."""
        files = {}
        for name in ("system.reg", "user.reg", "userdef.reg"):
            keys = {"": []}  # "": the file's header
            lines = keys[""]
            with open(os.path.join(self.path, name), encoding="utf-8", errors="replace") as registry:
                for line in registry:
                    line = line.rstrip("\n")
                    if line.startswith("["):
                        lines = keys.setdefault(re.sub(r"\] \d+$", "]", line), [])
                    elif line and not line.startswith(("#time=", '"DriverDate')):
                        lines.append(line)
            files[name] = keys
        return files

    def user_files(self):
        """Every file and folder below drive_c/users, links not followed."""
        users = os.path.join(self.path, "drive_c", "users")
        found = []
        for root, folders, files in os.walk(users):
            found += [os.path.relpath(os.path.join(root, name), users) for name in folders + files]
        return sorted(found)

    # The screen's DPI

    def set_dpi(self, dpi):
        """The DPI the prefix's programs start with from now on; 96 removes
        the setting that another DPI made, leaving the registry as it was."""
        key = r"HKCU\Control Panel\Desktop"
        if dpi == 96:
            self.run_command(["reg", "delete", key, "/v", "LogPixels", "/f"])
        else:
            self.run_command(["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"])

    # The probe

    def probe(self, probe, title):
        """The shown top-level windows titled `title`, each as a dict: its
        class, client width and height, its controls as (class, text), and
        the one that has the keyboard focus, as (class, text) or None."""
        done = subprocess.run([self.wine, probe, title], env={**os.environ, **self.env}, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=COMMAND_TIMEOUT)
        windows = []
        for record in done.stdout.decode("utf-8").split("\0")[:-1]:
            kind, *fields = record.split("\t")
            if kind == "window":
                windows.append({"class": fields[0], "width": int(fields[1]), "height": int(fields[2]), "controls": [],
                                "focus": None})
            elif kind == "focus":
                windows[-1]["focus"] = (fields[0], "\t".join(fields[1:]))
            else:
                windows[-1]["controls"].append((fields[0], "\t".join(fields[1:])))
        expect(done.returncode in (0, 1), f"the window probe failed with status {done.returncode}")
        return windows


class WindowsPlayer(Player):
    """tarvex-player.exe from `program_dir` (where the stand-in Kestrix.dll
    lies beside it) run by wine64 in the prefix, in `directory` as its
    current folder, with the stand-in's settings as Player takes them."""

    def __init__(self, desktop, prefix, program_dir, directory, environment=None, **standin):
        super().__init__(desktop, prefix.wine, None, directory, environment=environment, **standin)
        self._env.update(prefix.env)
        # The program's own path for the log, whatever its current folder.
        self._env["KESTRIX_STANDIN_LOG"] = windows_path(self.log.path)
        self._command = [prefix.wine, os.path.join(program_dir, "tarvex-player.exe")]

    def __enter__(self):
        with open(os.path.join(self.directory, "player.out"), "w") as out:
            self.process = subprocess.Popen(self._command, cwd=self.directory, env=self._env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        return self

    def __exit__(self, *_):
        stop_process(self.process)

    def wait_calls(self, predicate, what, timeout=CALL_TIMEOUT):
        return super().wait_calls(predicate, what, max(timeout, CALL_TIMEOUT))

    def wait_exit(self, since):
        try:
            status = self.process.wait(EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program was still running {EXIT_TIMEOUT} s after it was asked to end") from None
        return status, time.monotonic() - since


def place_program(player, standin, folder):
    """A copy of the program with the stand-in beside it, in `folder`."""
    os.makedirs(folder, exist_ok=True)
    shutil.copy(player, os.path.join(folder, "tarvex-player.exe"))
    shutil.copy(standin, os.path.join(folder, "Kestrix.dll"))
    return folder
